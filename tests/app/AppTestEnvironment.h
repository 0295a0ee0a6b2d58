#pragma once
// A private world for one application test: its own home and profile
// folder, its own folder "beside the executable" (config.ini, site
// templates), its own trash, and Qt without a display.
#include "settings/ModulePath.h"
#include "support/PdfBuilder.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lumora::test {

using ScopedVariable = lumora::test::ScopedEnvironment;

class AppEnvironment {
public:
    AppEnvironment()
        : moduleDir_(Prepared(dir_.File("bin"))), configHome_("XDG_CONFIG_HOME", dir_.File("config")),
          dataHome_("XDG_DATA_HOME", dir_.File("data")),
          // The trash is used only on the home folder's disk.
          home_("HOME", dir_.Path().string()), module_(kModuleDirectoryVariable, moduleDir_),
          platform_("QT_QPA_PLATFORM", "offscreen")
    {
        std::error_code ignored;
        std::filesystem::create_directories(dir_.File("data/Trash"), ignored);
    }

    std::string File(const std::string &name) const { return dir_.File(name); }
    const std::string &ModuleDir() const { return moduleDir_; }
    std::string TrashFiles() const { return dir_.File("data") + "/Trash/files"; }
    void RemoveTrash() const { std::filesystem::remove_all(dir_.File("data/Trash")); }

    // A PDF of `pages` small pages, each with a line of text. With
    // picturesDiffer each page also has a rule of its own length, so that
    // every picture is painted and encoded: a page whose picture repeats the
    // one before costs next to nothing, and a test that watches a conversion
    // at work needs one that lasts.
    std::string WritePdf(const std::string &name, int pages, bool picturesDiffer = false) const
    {
        PdfBuilder pdf;
        const std::string font = pdf.AddFont("Helvetica");
        for (int page = 1; page <= pages; ++page) {
            const std::string rule =
                picturesDiffer ? "0 0 1 RG 2 w 10 20 m " + std::to_string(20 + page % 170) + " 20 l S " : "";
            pdf.AddPage(200, 100, rule + "BT /" + font + " 12 Tf 20 50 Td (Page " + std::to_string(page) + ") Tj ET");
        }
        const std::string path = File(name);
        pdf.Save(path);
        return path;
    }

private:
    static std::string Prepared(const std::string &path)
    {
        std::filesystem::create_directories(path);
        return path;
    }

    TempDir dir_;
    std::string moduleDir_;
    ScopedVariable configHome_;
    ScopedVariable dataHome_;
    ScopedVariable home_;
    ScopedVariable module_;
    ScopedVariable platform_;
};

inline bool Exists(const std::string &path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

inline void Touch(const std::string &path, const std::string &bytes = "x")
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace lumora::test
