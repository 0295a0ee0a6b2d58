/*
 * Opens a link target through Prompts' openUrl and, when that fails, turns the failure into one of
 * the numbered reasons that HyperlinkErrorText words. OpenHyperlinkTarget works out the code,
 * OpenOrExplain shows it to the user, and CLinkLabel calls OpenOrExplain when a left click is
 * released inside it. The label recolours itself from hovered_ and visited_ each time either
 * changes.
 */
#include "gui/LinkLabel.h"

#include "gui/Colours.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

namespace lumora::gui {

namespace {

const QColor kLinkColour = FromColorRef(0x00EE0000);
const QColor kVisitedColour = FromColorRef(0x008B1A55);

// A local file that cannot be opened says why; anything else that the
// desktop did not open has no program that takes it.
int ReasonForLocalFile(const QString &path)
{
    // A missing file gives code 2 when its folder exists and 3 when the folder is missing too. For
    // example, a missing /tmp/a.pdf with /tmp present gives kFileNotFound.
    const QFileInfo file(path);
    if (!file.exists())
        return QFileInfo(file.absolutePath()).isDir() ? kFileNotFound : kPathNotFound;
    if (!file.isReadable())
        return kAccessDenied;
    // The file exists and is readable, yet it did not open, so this is reported as having no
    // associated program.
    return kNoAssociation;
}

} // namespace

int OpenHyperlinkTarget(const QString &target, const std::function<bool(const QUrl &)> &openUrl)
{
    // openUrl is only tried when fromUserInput could make a valid URL.
    const QUrl url = QUrl::fromUserInput(target);
    if (url.isValid() && openUrl(url))
        return kOpened;
    // Input that gives no valid URL is reported as file not found, code 2.
    if (!url.isValid())
        return kFileNotFound;
    return url.isLocalFile() ? ReasonForLocalFile(url.toLocalFile()) : kNoAssociation;
}

QString HyperlinkErrorText(int code)
{
    // The codes here match the enum's values; any other code falls through to the default case
    // with its number, e.g. 7 gives "Unknown Error (7) occurred.".
    switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return QString("Unknown Error (%1) occurred.").arg(code);
    }
}

bool OpenOrExplain(const Prompts &prompts, QWidget *owner, const QString &target)
{
    const int result = OpenHyperlinkTarget(target, prompts.openUrl);
    // Only kOpened (33) lies above 32 among the codes OpenHyperlinkTarget returns.
    if (result > 32)
        return true;
    prompts.beep();
    prompts.message(
        owner, {ApplicationName(), "Unable to open hyperlink:\n\n" + HyperlinkErrorText(result), QMessageBox::Warning});
    return false;
}

CLinkLabel::CLinkLabel(const Prompts &prompts, QWidget *parent) : QLabel(parent), prompts_(prompts)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    ApplyColour();
}

void CLinkLabel::SetLink(const QString &text, const QString &target)
{
    setText(text);
    target_ = target;
    setToolTip(target);
    // Resizes the label to fit the new text.
    adjustSize();
}

void CLinkLabel::ApplyColour()
{
    QPalette colours = palette();
    // Hover wins over visited: while the pointer is over the label it shows the palette's
    // Highlight colour, after a successful Follow it shows the visited colour, and otherwise the
    // link colour.
    colours.setColor(QPalette::WindowText, hovered_   ? palette().color(QPalette::Highlight)
                                           : visited_ ? kVisitedColour
                                                      : kLinkColour);
    setPalette(colours);
}

void CLinkLabel::Follow()
{
    if (!OpenOrExplain(prompts_, this, target_))
        return;
    // Only a successful open marks the link visited; a failed one leaves its colour as it was.
    visited_ = true;
    ApplyColour();
}

void CLinkLabel::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    ApplyColour();
    QLabel::enterEvent(event);
}

void CLinkLabel::leaveEvent(QEvent *event)
{
    hovered_ = false;
    ApplyColour();
    QLabel::leaveEvent(event);
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the label follows the link, so dragging off the label
    // before letting go opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Follow();
    QLabel::mouseReleaseEvent(event);
}

} // namespace lumora::gui
