#pragma once
// Where the program sends people: its web page, its support page and its
// support e-mail address.
#include <QString>

namespace lumora::gui {

inline const QString kProductWebAddress = "https://www.example.com/lumora/";
inline const QString kSupportWebAddress = "https://www.example.com/lumora/support/";
inline const QString kSupportEmailAddress = "mailto:support@example.com";
inline const QString kProductLine = "Lumora for Vellum v2.0";
inline const QString kAboutSecondLine = "Turns PDF documents into browsable web sites.";

} // namespace lumora::gui
