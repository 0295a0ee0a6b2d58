#pragma once
// The record a run keeps in its output folder of the files it writes there
// (".lumora-site"): written before the first of them, with every name the run
// is about to write, and marked complete once the site is whole. The next run
// into the folder removes exactly the files of the record that it does not
// write again, continuous output with -d removes exactly the recorded files,
// and a site whose record is not complete is converted again rather than
// skipped as done. Files no run of ours wrote are never named in it.
#include <optional>
#include <set>
#include <string>

namespace lumora::app {

inline constexpr const char *kSiteRecordName = ".lumora-site";

struct SiteRecord {
    bool complete = false;
    std::set<std::string> files; // plain names inside the folder
};

// The record in the folder; nothing when there is none or it is not one of
// ours. Names that would reach outside the folder are dropped.
std::optional<SiteRecord> ReadSiteRecord(const std::string &folder);

// Replaces the folder's record at once (written under another name first),
// so that a run killed meanwhile leaves the old record or the new one.
bool WriteSiteRecord(const std::string &folder, const SiteRecord &record);

// The record's text, and back; false for a text that is not a record.
std::string SiteRecordText(const SiteRecord &record);
std::optional<SiteRecord> ParseSiteRecord(const std::string &text);

// Whether a site at that start page counts as converted: the start page is
// there and no record in its folder says that the run writing it broke off.
bool SiteLooksConverted(const std::string &startPage);

// Removes the named files of the folder (not folders), each only when it is
// a file or a link; the record's own file is never among them.
void RemoveFilesOf(const std::string &folder, const std::set<std::string> &names);

} // namespace lumora::app
