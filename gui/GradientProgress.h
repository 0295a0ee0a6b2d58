#pragma once
// A progress bar that paints itself: a band of colours from the start colour
// to the end colour, revealed up to the position, and the percentage over it.
// A position at or beyond either bound shows an empty bar.
#include <QColor>
#include <QFrame>

class QPainter;

namespace lumora::gui {

class CGradientProgress : public QFrame {
public:
    explicit CGradientProgress(QWidget *parent = nullptr);

    // Also puts the position at the lower bound.
    void SetRange(int lower, int upper);
    void SetPos(int position);
    int GetPos() const { return position_; }
    void SetStep(int step) { step_ = step; }
    void StepIt() { SetPos(position_ + step_); }
    void SetStartColor(const QColor &colour);
    void SetEndColor(const QColor &colour);
    void SetBkColor(const QColor &colour);
    void SetTextColor(const QColor &colour);
    void ShowPercent(bool show);

    // The colour of the band that covers x of a bar `width` pixels wide.
    static QColor BandColour(const QColor &start, const QColor &end, int width, int x);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The percentage in the middle, in one colour over the fill and in one
    // that reads on the background beside it.
    void DrawPercent(QPainter &painter, const QRect &client, int filledWidth) const;

    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    int step_ = 10;
    QColor start_;
    QColor end_;
    QColor background_;
    QColor text_;
    bool showPercent_ = false;
};

} // namespace lumora::gui
