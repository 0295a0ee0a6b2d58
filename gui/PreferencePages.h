#pragma once
// The six preference pages. Each loads its settings when it is created,
// checks its values when the user leaves it or presses OK, and writes them
// back on OK.
#include "gui/Prompts.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace lumora::gui {

// What a failed check shows and where the user is taken back to.
struct ValidationFailure {
    QString message;
    QWidget *control = nullptr;
};

class PreferencePage : public QWidget {
public:
    using QWidget::QWidget;
    virtual std::optional<ValidationFailure> Validate() const { return std::nullopt; }
    virtual void Save() const = 0;
};

// A whole number in an edit, within [low, high]; the framework's messages
// otherwise.
std::optional<ValidationFailure> ValidateWholeNumber(QLineEdit *edit, int low, int high);

class COptionsDlg : public PreferencePage {
public:
    explicit COptionsDlg(QWidget *parent = nullptr);
    std::optional<ValidationFailure> Validate() const override;
    void Save() const override;

private:
    void EnableRangeEdits();
    QComboBox *rangeType_;
    QLineEdit *from_;
    QLineEdit *to_;
    QSlider *zoom_;
    QLabel *zoomText_;
    QCheckBox *continuous_;
    QCheckBox *removePictures_;
    QCheckBox *preview_;
};

// An edit that takes digits only, with an up-down pair that steps it within
// a range.
class UpDownEdit : public QWidget {
public:
    UpDownEdit(int low, int high, QWidget *parent = nullptr);
    QLineEdit *Edit() const { return edit_; }
    void Step(int by);

private:
    QLineEdit *edit_;
    int low_;
    int high_;
};

class CCharPositionPage : public PreferencePage {
public:
    explicit CCharPositionPage(QWidget *parent = nullptr);
    std::optional<ValidationFailure> Validate() const override;
    void Save() const override;

private:
    UpDownEdit *spaces_;
    QCheckBox *checkSpaces_;
};

class CPDFPassword : public PreferencePage {
public:
    explicit CPDFPassword(QWidget *parent = nullptr);
    void Save() const override;

private:
    QLineEdit *user_;
    QLineEdit *owner_;
};

// Shows a colour inside its frame, two pixels in from the left and top and
// three from the right and bottom.
class ColourFrame : public QFrame {
public:
    explicit ColourFrame(QWidget *parent = nullptr);
    void SetColour(const QColor &colour);
    const QColor &Colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour_;
};

class CHTMLPage : public PreferencePage {
public:
    CHTMLPage(const Prompts &prompts, QWidget *parent = nullptr);
    void Save() const override;

private:
    void UpdateControls();
    void TakeValuesFromControls();
    void SelectColour();

    const Prompts &prompts_;
    int m_iPageTitle;
    QString m_szPageTitle;
    std::uint32_t m_clBackground;
    QString m_szPageKeywords;
    bool m_bHomepageURL;
    QString m_strHomepageURL;

    QRadioButton *fileNameTitle_;
    QRadioButton *ownTitle_;
    QLineEdit *title_;
    QCheckBox *homepage_;
    QLineEdit *homepageUrl_;
    QLineEdit *keywords_;
    ColourFrame *background_;
};

class CRasterImage : public PreferencePage {
public:
    explicit CRasterImage(QWidget *parent = nullptr);
    void Save() const override;

private:
    QSlider *quality_;
    QLabel *qualityText_;
    QCheckBox *grayscale_;
};

class CHyperlinks : public PreferencePage {
public:
    explicit CHyperlinks(QWidget *parent = nullptr);
    void Save() const override;

private:
    QCheckBox *enableLinks_;
};

} // namespace lumora::gui
