#pragma once
// The job's dealings with the file system: the names of the files it writes
// (the start page, the page files, the pictures of a BMP run), the folders
// it makes, the site templates it copies and the site pages it throws away.
#include <filesystem>
#include <set>
#include <string>

namespace lumora::app {

// "D/pg_NNNN.htm" for the page's place in the range, from the start page path.
std::string PageFilePath(const std::string &startPage, int page, int first);
// "P_NNN.bmp" beside the PDF.
std::string BmpFilePath(const std::string &pdfPath, int page);
// folder + base name + "/index.htm" for a path the user chose.
std::string StartPageFor(const std::string &chosenPath);

// Creates every missing folder along the path; whether it is a folder now.
bool MakeDirectoryPath(const std::string &path);

// The names of the site templates (pg_*.gif, pg_*.htm beside the executable).
std::set<std::string> SiteTemplateNames();
// Copies the named templates into the folder; a copy that fails leaves the
// site without that template, never with a part of it.
void CopySiteTemplates(const std::string &folder, const std::set<std::string> &names);

// Into the user's trash where there is one, deleted for good where not.
void MoveToTrashOrDelete(const std::filesystem::path &path);

} // namespace lumora::app
