/*
 * Builds the preference pages. Each one is a PreferencePage that fills its controls from the
 * stored settings in its constructor, reports the first bad field through Validate, and writes its
 * controls back through settings::Write in Save. Small helpers create the controls, give each an
 * object name built from a numeric id, and pair sliders with labels that show a live percentage.
 * CHTMLPage also keeps copies of its values in members and syncs them with its controls. Save
 * parses edit texts with toInt, so it relies on Validate having passed first.
 */
#include "gui/PreferencePages.h"

#include "gui/Colours.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora::gui {

namespace {

namespace profile = settings::profile;
namespace config = settings::config;

// Names a control "control" followed by its id, for example 1004 becomes "control1004". It returns
// the same pointer so that creating and naming fit in one expression. The ids repeat across pages,
// so a name is unique only within one page.
template <typename Control>
Control *Named(Control *control, int id)
{
    control->setObjectName(QString("control%1").arg(id));
    return control;
}

QCheckBox *CheckBox(QWidget *parent, int id, const QString &text, bool checked)
{
    auto *box = Named(new QCheckBox(text, parent), id);
    box->setChecked(checked);
    return box;
}

QLineEdit *Edit(QWidget *parent, int id, const QString &text)
{
    auto *edit = Named(new QLineEdit(parent), id);
    edit->setText(text);
    return edit;
}

// Settings hold std::string. fromStdString and toStdString convert through UTF-8 in both
// directions.
QString Text(const settings::TextSetting &setting) { return QString::fromStdString(settings::Read(setting)); }

void Write(const settings::TextSetting &setting, const QString &text) { settings::Write(setting, text.toStdString()); }

// "%%" is a literal percent sign, so 75 gives "75%".
QString Percent(int value) { return QString::asprintf("%d%%", value); }

// A slider with the text beside it that shows its value as a percentage,
// updated as the slider moves.
QSlider *PercentSlider(QWidget *parent, int id, int low, int high, int value, QLabel *text)
{
    auto *slider = Named(new QSlider(Qt::Horizontal, parent), id);
    slider->setRange(low, high);
    slider->setValue(value);
    // The label is filled from the slider after setRange and setValue, so it shows the clamped
    // value: a stored 300 on a 50–200 slider shows "200%". The label is also the connection's
    // context, so the connection ends when the label is destroyed.
    text->setText(Percent(slider->value()));
    QObject::connect(slider, &QSlider::valueChanged, text, [text](int now) { text->setText(Percent(now)); });
    return slider;
}

} // namespace

std::optional<ValidationFailure> ValidateWholeNumber(QLineEdit *edit, int low, int high)
{
    bool whole = false;
    // Trimming first lets " 12 " pass. Empty text, letters, or a number too big for int all leave
    // whole false and give the first message.
    const int value = edit->text().trimmed().toInt(&whole);
    if (!whole)
        return ValidationFailure{"Please enter an integer.", edit};
    // Both ends are inclusive. With low 1, "0" fails with "Please enter an integer between 1 and
    // 100000.".
    if (value < low || value > high)
        return ValidationFailure{QString("Please enter an integer between %1 and %2.").arg(low).arg(high), edit};
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// General

COptionsDlg::COptionsDlg(QWidget *parent) : PreferencePage(parent)
{
    auto *range = new QGroupBox("Page Range", this);
    rangeType_ = Named(new QComboBox(range), 1003);
    rangeType_->addItems({"All", "Selected Pages"});
    // A stored type outside 0 and 1 is clamped to the nearest item, so the combo box always has a
    // selection; a stored 5 selects "Selected Pages".
    rangeType_->setCurrentIndex(std::clamp(settings::Read(profile::PageRangeType::Type), 0, 1));
    from_ = Edit(range, 1004, QString::number(settings::Read(profile::PageRange::From)));
    to_ = Edit(range, 1005, QString::number(settings::Read(profile::PageRange::To)));
    auto *rangeLayout = new QGridLayout(range);
    rangeLayout->addWidget(rangeType_, 0, 0, 1, 4);
    rangeLayout->addWidget(new QLabel("From:", range), 1, 0);
    rangeLayout->addWidget(from_, 1, 1);
    rangeLayout->addWidget(new QLabel("To:", range), 1, 2);
    rangeLayout->addWidget(to_, 1, 3);

    auto *output = new QGroupBox("Output Options", this);
    zoomText_ = Named(new QLabel(output), 1018);
    zoom_ = PercentSlider(output, 1006, 50, 200, settings::Read(profile::ZoomRatio::Zoom), zoomText_);
    continuous_ = CheckBox(output, 1033, "Generate as continuous HTML page",
                           settings::Read(profile::GenerateInOneHTMLPage::Flag) != 0);
    removePictures_ = CheckBox(output, 1036, "Remove all pictures", settings::Read(profile::m_bRemovePics::Flag) != 0);
    preview_ = CheckBox(output, 1011, "View after conversion", settings::Read(profile::Preview::Flag) != 0);
    auto *outputLayout = new QGridLayout(output);
    outputLayout->addWidget(Named(new QLabel("Output page zoom:", output), 1030), 0, 0, 1, 2);
    outputLayout->addWidget(zoom_, 1, 0);
    outputLayout->addWidget(zoomText_, 1, 1);
    outputLayout->addWidget(continuous_, 2, 0, 1, 2);
    outputLayout->addWidget(removePictures_, 3, 0, 1, 2);
    outputLayout->addWidget(preview_, 4, 0, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(output);
    layout->addStretch();

    // Signals fire only on changes, so the starting enabled states are set here by hand.
    // Remove-pictures is usable only while continuous output is checked.
    EnableRangeEdits();
    removePictures_->setEnabled(continuous_->isChecked());
    connect(rangeType_, &QComboBox::currentIndexChanged, this, [this] { EnableRangeEdits(); });
    connect(continuous_, &QCheckBox::toggled, removePictures_, &QWidget::setEnabled);
}

void COptionsDlg::EnableRangeEdits()
{
    // Index 1 is "Selected Pages"; only that choice makes the From and To edits usable.
    const bool selected = rangeType_->currentIndex() == 1;
    from_->setEnabled(selected);
    to_->setEnabled(selected);
}

std::optional<ValidationFailure> COptionsDlg::Validate() const
{
    // From is checked before To, so a failure in both reports From.
    if (auto failure = ValidateWholeNumber(from_, 1, 100000))
        return failure;
    return ValidateWholeNumber(to_, 1, 100000);
}

void COptionsDlg::Save() const
{
    // The range numbers are written even when "All" is chosen, so the edits keep their last values
    // for next time.
    settings::Write(profile::PageRangeType::Type, rangeType_->currentIndex());
    settings::Write(profile::PageRange::From, from_->text().trimmed().toInt());
    settings::Write(profile::PageRange::To, to_->text().trimmed().toInt());
    settings::Write(profile::ZoomRatio::Zoom, zoom_->value());
    settings::Write(profile::Preview::Flag, preview_->isChecked() ? 1 : 0);
    settings::Write(profile::GenerateInOneHTMLPage::Flag, continuous_->isChecked() ? 1 : 0);
    settings::Write(profile::m_bRemovePics::Flag, removePictures_->isChecked() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Character Position

UpDownEdit::UpDownEdit(int low, int high, QWidget *parent)
    : QWidget(parent), edit_(new QLineEdit(this)), low_(low), high_(high)
{
    // Only digits can be typed, so no sign can be entered. An empty text is still allowed, which
    // Validate catches.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit_));
    auto *up = Named(new QToolButton(this), 1035);
    auto *down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {up, down}) {
        // Auto-repeat keeps stepping while an arrow is held down.
        button->setAutoRepeat(true);
        // Each arrow is half the edit's height, so the pair stands as tall as the edit.
        button->setFixedHeight(edit_->sizeHint().height() / 2);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);
    layout->addLayout(arrows);
}

// Empty text reads as 0. The sum is clamped to the range, so 50 stepped up stays 50, and empty
// stepped down gives 0.
void UpDownEdit::Step(int by) { edit_->setText(QString::number(std::clamp(edit_->text().toInt() + by, low_, high_))); }

CCharPositionPage::CCharPositionPage(QWidget *parent) : PreferencePage(parent)
{
    spaces_ = new UpDownEdit(0, 50, this);
    // Named returns the inner edit, so it can be named and filled in one statement.
    Named(spaces_->Edit(), 1004)->setText(QString::number(settings::Read(config::QUILLON::CharSpaces)));
    // The width allows about twelve digits.
    spaces_->setMaximumWidth(spaces_->fontMetrics().horizontalAdvance("0") * 12);
    checkSpaces_ = CheckBox(this, 1045, "Auto-process the spaces", settings::Read(profile::QUILLON::CheckSpaces) != 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Space between characters (unit: pixel):", this));
    layout->addWidget(spaces_);
    layout->addWidget(checkSpaces_);
    layout->addStretch();
}

std::optional<ValidationFailure> CCharPositionPage::Validate() const
{
    // The accepted range matches the one given to the UpDownEdit, so stepping never makes a value
    // that fails this check.
    return ValidateWholeNumber(spaces_->Edit(), 0, 50);
}

void CCharPositionPage::Save() const
{
    // A config.ini that cannot be written keeps its old spacing, silently.
    settings::Write(config::QUILLON::CharSpaces, spaces_->Edit()->text().toInt());
    settings::Write(profile::QUILLON::CheckSpaces, checkSpaces_->isChecked() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// PDF Passwords

CPDFPassword::CPDFPassword(QWidget *parent) : PreferencePage(parent)
{
    // The stored passwords: those of the command line serve its run only.
    user_ = Edit(this, 1004, QString::fromStdString(settings::ReadStored(profile::CPDFPassword::m_szUserPassword)));
    owner_ = Edit(this, 1005, QString::fromStdString(settings::ReadStored(profile::CPDFPassword::m_szOwnerPassword)));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("User Password:", this));
    layout->addWidget(user_);
    layout->addWidget(new QLabel("Owner Password:", this));
    layout->addWidget(owner_);
    layout->addStretch();
}

void CPDFPassword::Save() const
{
    // The passwords are written exactly as typed, including any spaces.
    Write(profile::CPDFPassword::m_szOwnerPassword, owner_->text());
    Write(profile::CPDFPassword::m_szUserPassword, user_->text());
}

// ---------------------------------------------------------------------------
// HTML Options

ColourFrame::ColourFrame(QWidget *parent) : QFrame(parent) { setFrameStyle(QFrame::Box | QFrame::Sunken); }

void ColourFrame::SetColour(const QColor &colour)
{
    colour_ = colour;
    // update() schedules a repaint, so the swatch shows the new colour.
    update();
}

void ColourFrame::paintEvent(QPaintEvent *event)
{
    // The frame paints its border first; the colour is filled inside it afterwards.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect().adjusted(2, 2, -3, -3), colour_);
}

// The members start from the stored settings. The background is read as an int and kept as uint32.
// The homepage URL has a fallback for when none is stored.
CHTMLPage::CHTMLPage(const Prompts &prompts, QWidget *parent)
    : PreferencePage(parent), prompts_(prompts), m_iPageTitle(settings::Read(profile::CHTMLPage::m_iPageTitle)),
      m_szPageTitle(Text(profile::CHTMLPage::m_szPageTitle)),
      m_clBackground(std::uint32_t(settings::Read(profile::CHTMLPage::m_clBackground))),
      m_szPageKeywords(Text(profile::CHTMLPage::m_szPageKeywords)),
      m_bHomepageURL(settings::Read(profile::CHTMLPage::m_bHomepageURL) != 0),
      m_strHomepageURL(QString::fromStdString(
          settings::Read(profile::CHTMLPage::m_strHomepageURL, profile::CHTMLPage::kHomepageURLShownWhenNoneStored)))
{
    fileNameTitle_ = Named(new QRadioButton("Use file name as HTML page title", this), 1037);
    ownTitle_ = Named(new QRadioButton("Use the following page title:", this), 1038);
    // The two radios are set by hand: a title mode outside 0 and 1 leaves both.
    fileNameTitle_->setAutoExclusive(false);
    ownTitle_->setAutoExclusive(false);
    title_ = Edit(this, 1004, m_szPageTitle);
    homepage_ = CheckBox(this, 1044, "Insert your homepage URL into the \"page index\" ", m_bHomepageURL);
    homepageUrl_ = Edit(this, 1043, m_strHomepageURL);
    keywords_ = Edit(this, 1005, m_szPageKeywords);

    auto *colourBox = new QGroupBox("Define HTML background color", this);
    background_ = Named(new ColourFrame(colourBox), 1040);
    // The stored colour value is turned into a QColor for the swatch; SelectColour converts the
    // other way with ToColorRef.
    background_->SetColour(FromColorRef(m_clBackground));
    background_->setMinimumSize(60, 22);
    auto *select = Named(new QPushButton("Select", colourBox), 1039);
    auto *colourLayout = new QHBoxLayout(colourBox);
    colourLayout->addWidget(background_, 1);
    colourLayout->addWidget(select);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fileNameTitle_);
    layout->addWidget(ownTitle_);
    layout->addWidget(title_);
    layout->addWidget(homepage_);
    layout->addWidget(homepageUrl_);
    layout->addWidget(new QLabel("Define HTML page keywords:", this));
    layout->addWidget(keywords_);
    layout->addWidget(colourBox);
    layout->addStretch();

    // Each radio sets the title mode and then resyncs. Auto-exclusion is off, so UpdateControls is
    // what clears the other radio.
    connect(fileNameTitle_, &QRadioButton::clicked, this, [this] {
        m_iPageTitle = 0;
        UpdateControls();
    });
    connect(ownTitle_, &QRadioButton::clicked, this, [this] {
        m_iPageTitle = 1;
        UpdateControls();
    });
    connect(homepage_, &QCheckBox::clicked, this, [this] {
        // All the edit texts and the checkbox state are copied into the members first, so
        // UpdateControls sees the new checkbox state.
        TakeValuesFromControls();
        UpdateControls();
    });
    connect(select, &QPushButton::clicked, this, [this] { SelectColour(); });
    // The first sync sets the radios and the enabled states from the loaded values.
    UpdateControls();
}

void CHTMLPage::TakeValuesFromControls()
{
    m_szPageTitle = title_->text();
    m_bHomepageURL = homepage_->isChecked();
    m_strHomepageURL = homepageUrl_->text();
    m_szPageKeywords = keywords_->text();
}

void CHTMLPage::UpdateControls()
{
    // For any other mode nothing is touched here: both radios stay unchecked and the title edit
    // stays enabled.
    if (m_iPageTitle == 0 || m_iPageTitle == 1) {
        fileNameTitle_->setChecked(m_iPageTitle == 0);
        ownTitle_->setChecked(m_iPageTitle == 1);
        title_->setEnabled(m_iPageTitle == 1);
    }
    homepageUrl_->setEnabled(m_bHomepageURL);
}

void CHTMLPage::SelectColour()
{
    // A cancelled colour dialog gives nullopt and leaves both the member and the swatch unchanged.
    if (const auto chosen = prompts_.colour(this, FromColorRef(m_clBackground))) {
        m_clBackground = ToColorRef(*chosen);
        background_->SetColour(*chosen);
    }
}

void CHTMLPage::Save() const
{
    // The title mode and the colour come from the members, so an untouched mode is written back as
    // it was read. The texts and the checkbox come straight from the controls.
    settings::Write(profile::CHTMLPage::m_iPageTitle, m_iPageTitle);
    Write(profile::CHTMLPage::m_szPageTitle, title_->text());
    settings::Write(profile::CHTMLPage::m_clBackground, int(m_clBackground));
    Write(profile::CHTMLPage::m_szPageKeywords, keywords_->text());
    settings::Write(profile::CHTMLPage::m_bHomepageURL, homepage_->isChecked() ? 1 : 0);
    Write(profile::CHTMLPage::m_strHomepageURL, homepageUrl_->text());
}

// ---------------------------------------------------------------------------
// JPEG Quality

CRasterImage::CRasterImage(QWidget *parent) : PreferencePage(parent)
{
    auto *options = new QGroupBox("JPEG Options", this);
    qualityText_ = Named(new QLabel(options), 1019);
    // Quality ranges from 1 to 100; a stored value outside that range is clamped by the slider.
    quality_ = PercentSlider(options, 1007, 1, 100, settings::Read(profile::CRasterImage::m_iJPGQuality), qualityText_);
    grayscale_ = CheckBox(options, 1042, "Grayscale", settings::Read(profile::CRasterImage::m_bGrayscale) != 0);
    auto *grid = new QGridLayout(options);
    grid->addWidget(new QLabel("Output JPEG quality:", options), 0, 0, 1, 2);
    grid->addWidget(quality_, 1, 0);
    grid->addWidget(qualityText_, 1, 1);
    grid->addWidget(grayscale_, 2, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addStretch();
}

void CRasterImage::Save() const
{
    // The slider's value is already within range, so this page needs no Validate.
    settings::Write(profile::CRasterImage::m_iJPGQuality, quality_->value());
    settings::Write(profile::CRasterImage::m_bGrayscale, grayscale_->isChecked() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Hyperlinks

CHyperlinks::CHyperlinks(QWidget *parent) : PreferencePage(parent)
{
    enableLinks_ = CheckBox(this, 1046, "Enable hyperlinks", settings::Read(profile::CHyperlinks::m_bEnableLinks) != 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(enableLinks_);
    layout->addStretch();
}

void CHyperlinks::Save() const
{
    // The flag is stored as 1 or 0, like the other checkboxes.
    settings::Write(profile::CHyperlinks::m_bEnableLinks, enableLinks_->isChecked() ? 1 : 0);
}

} // namespace lumora::gui
