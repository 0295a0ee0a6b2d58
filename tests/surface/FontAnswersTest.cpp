// The answers fontconfig gave one run, kept for the next: the faces they
// give, and when a store must not be trusted.
#include "FontTestSupport.h"

#include "support/ScopedEnvironment.h"
#include "surface/CairoPtr.h"
#include "surface/FontAnswers.h"
#include "surface/PlatformFont.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumora {
namespace {

namespace fs = std::filesystem;

// The plain request used to probe a store: the family, not bold, not italic, character set 0.
const FaceRequest kRegular{"DejaVu Sans", false, false, 0};

// fontconfig's rules that make up bold and italic where a family has none.
constexpr const char *kSyntheticStyles = "/usr/share/fontconfig/conf.avail/90-synthetic.conf";

// A font setup of the test's own: a configuration file naming a font folder
// (DejaVu Sans and Liberation Sans, the latter in a folder of its own), a
// cache folder and the rules for made-up styles, and a home whose places for a user's configuration and fonts
// are empty. The loader makes that configuration current, as a run's own
// loading makes fontconfig's; the scope puts the system's back afterwards.
class FontAnswersTest : public ::testing::Test {
public:
    // Lays out the font tree under the temporary root. The configuration names only the top fonts
    // folder, yet the Liberation face in its subfolder is matched later, so the search reaches
    // into subfolders.
    FontAnswersTest()
    {
        fs::create_directories(root_.File("fonts/liberation"));
        fs::create_directories(root_.File("conf"));
        fs::create_directories(root_.File("answers"));
        fs::copy_file(test::kDejaVuSansFile, root_.File("fonts/DejaVuSans.ttf"));
        fs::copy_file(test::kLiberationSansFile, root_.File("fonts/liberation/LiberationSans-Regular.ttf"));
        test::WriteFileBytes(root_.File("conf/fonts.conf"), "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" +
                                                                root_.File("fonts") + "</dir>\n<cachedir>" +
                                                                root_.File("cache") + "</cachedir>\n<include>" +
                                                                kSyntheticStyles + "</include>\n</fontconfig>\n");
    }

    // One run: its answers, started on the test's store, and its faces.
    struct Run {
        // Starts the answers on the test's store with a callback that loads the test's own
        // configuration; the callback holds the test by reference, so a Run must end before its
        // test does.
        explicit Run(FontAnswersTest &test)
        {
            answers.Start(test.StorePath(), [&test] { test.LoadConfiguration(); });
        }
        FontAnswers answers;
        // Declared after answers, so the cache is built with a pointer to answers that already
        // exist and is destroyed before them.
        FontFaceCache faces{&answers};
    };

    std::string StorePath() const { return root_.File("answers/font-answers"); }

    void LoadConfiguration() const
    {
        // A fresh configuration read from the test's fonts.conf with errors reported, its fonts
        // scanned and then made current; a failing ASSERT leaves only this function, and the
        // caller carries on.
        FcConfigPtr config(FcConfigCreate());
        ASSERT_TRUE(FcConfigParseAndLoad(
            config.get(), reinterpret_cast<const FcChar8 *>(root_.File("conf/fonts.conf").c_str()), FcTrue));
        ASSERT_TRUE(FcConfigBuildFonts(config.get()));
        ASSERT_TRUE(FcConfigSetCurrent(config.get()));
    }

    // A run that asks for the faces and the family list and keeps them.
    void RunCold(const std::vector<FaceRequest> &requests)
    {
        Run cold(*this);
        for (const FaceRequest &request : requests)
            cold.faces.Find(request.family, request.bold, request.italic, request.charSet);
        cold.answers.LoadConfiguration();
        // The family list kept here is what warm runs read back through Families.
        cold.answers.KeepFamilies({"DejaVu Sans", "Liberation Sans"});
        ASSERT_TRUE(cold.answers.Save());
        // A configuration without fonts from now on: a run that asked it
        // anything instead of loading the test's own would find nothing.
        FcConfigPtr empty(FcConfigCreate());
        FcConfigSetCurrent(empty.get());
    }

    // Whether a run made now takes its answers from the store.
    bool StoreIsUsed()
    {
        // The store counts as used only when the run loaded no configuration and still had an
        // answer for kRegular; a kept no-match would count as well, since only has_value is
        // tested.
        Run warm(*this);
        warm.answers.Prepare();
        return warm.answers.ConfigurationLoads() == 0 && warm.answers.Match(kRegular).has_value();
    }

    std::string File(const std::string &name) const { return root_.File(name); }

    // Declared first so the folder exists for the members below, which name places in it, and is
    // removed last, after the environment variables and fontconfig's configuration are put back.
    test::TempDir root_;
    test::FontconfigScope restoresTheSystemConfiguration_;
    // HOME and the XDG places point into the temporary home, so the per-user configuration and
    // font places start out absent; several cases below make one appear.
    test::ScopedEnvironment home_{"HOME", root_.File("home")};
    test::ScopedEnvironment configHome_{"XDG_CONFIG_HOME", root_.File("home/config")};
    test::ScopedEnvironment dataHome_{"XDG_DATA_HOME", root_.File("home/data")};
    // A fixed FC_LANG; one case changes it, and each iteration of that test sets it back to en.
    test::ScopedEnvironment language_{"FC_LANG", "en"};
};

// The requests a cold run asks and a warm run must answer alike; the last names a family with no
// font, so only its face is compared, not its file.
const std::vector<FaceRequest> kRequests = {
    kRegular,
    {"DejaVu Sans", true, false, 0},       // bold made up by fontconfig: emboldened
    {"Liberation Sans", false, true, 204}, // italic made up: slanted by a matrix
    {"No Such Family", false, false, 128}, // the nearest font fontconfig has
};

// The face drawn: what its pixels look like with its slant, at a size that
// shows hinting, emboldening and advances.
std::vector<unsigned char> Drawn(const MatchedFace &face)
{
    // Renders sample text into a 160 by 40 alpha-only surface, which cairo creates cleared, so two
    // faces compare equal only when every drawn pixel does.
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 160, 40));
    CairoContextPtr context(cairo_create(surface.get()));
    cairo_set_font_face(context.get(), face.face.get());
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, 23, 23);
    // cairo applies its first matrix argument first, so the glyph transform acts before the scale
    // by 23: a slant xy of s becomes 23·s in the font matrix.
    cairo_matrix_multiply(&size, &face.glyphTransform, &size);
    cairo_set_font_matrix(context.get(), &size);
    cairo_move_to(context.get(), 2, 30);
    cairo_show_text(context.get(), "Agy,fi!");
    cairo_surface_flush(surface.get());
    const unsigned char *data = cairo_image_surface_get_data(surface.get());
    // Copies stride × 40 bytes, the whole pixel buffer including any row padding.
    return {data, data + cairo_image_surface_get_stride(surface.get()) * 40};
}

void ExpectSameFace(const MatchedFace &kept, const MatchedFace &fresh)
{
    // Transforms and per-em metrics are compared exactly, with no tolerance, so kept values must
    // come back bit for bit.
    EXPECT_EQ(kept.glyphTransform.xx, fresh.glyphTransform.xx);
    EXPECT_EQ(kept.glyphTransform.yx, fresh.glyphTransform.yx);
    EXPECT_EQ(kept.glyphTransform.xy, fresh.glyphTransform.xy);
    EXPECT_EQ(kept.glyphTransform.yy, fresh.glyphTransform.yy);
    EXPECT_EQ(kept.ascentPerEm, fresh.ascentPerEm);
    EXPECT_EQ(kept.descentPerEm, fresh.descentPerEm);
    EXPECT_EQ(kept.asciiAdvancePerEm, fresh.asciiAdvancePerEm);
    EXPECT_EQ(Drawn(kept), Drawn(fresh));
}

// Names a match by the file's last path part and face index, as in DejaVuSans.ttf#0; with no file
// the name is empty, and with no index -1 stays.
std::string FileOf(const FcPattern &match)
{
    FcChar8 *file = nullptr;
    int index = -1;
    FcPatternGetString(&match, FC_FILE, 0, &file);
    FcPatternGetInteger(&match, FC_INDEX, 0, &index);
    return fs::path(file ? reinterpret_cast<const char *>(file) : "").filename().string() + "#" + std::to_string(index);
}

TEST_F(FontAnswersTest, AKeptMatchGivesTheFaceAFreshMatchGives)
{
    RunCold(kRequests);

    Run warm(*this);
    std::vector<std::shared_ptr<const MatchedFace>> kept;
    for (const FaceRequest &request : kRequests)
        kept.push_back(warm.faces.Find(request.family, request.bold, request.italic, request.charSet));
    // Every warm answer came from the store: the configuration was never loaded.
    EXPECT_EQ(warm.answers.ConfigurationLoads(), 0);

    // RunCold left an empty configuration current, so the test's own is loaded again for the fresh
    // cache, which has no answers and asks fontconfig directly.
    LoadConfiguration();
    FontFaceCache fresh;
    // Expected file per request; the unknown family has none, since the nearest font is
    // fontconfig's choice.
    const char *const files[] = {"DejaVuSans.ttf#0", "DejaVuSans.ttf#0", "LiberationSans-Regular.ttf#0", nullptr};
    for (std::size_t i = 0; i < kRequests.size(); ++i) {
        const FaceRequest &request = kRequests[i];
        SCOPED_TRACE(request.family + (request.bold ? " bold" : "") + (request.italic ? " italic" : ""));
        const auto matched = fresh.Find(request.family, request.bold, request.italic, request.charSet);
        ASSERT_TRUE(kept[i] && matched);
        ExpectSameFace(*kept[i], *matched);
        const auto keptMatch = warm.answers.Match(request);
        // The kept answer must exist and be a real match, not a kept no-match.
        ASSERT_TRUE(keptMatch && *keptMatch);
        if (files[i]) {
            EXPECT_EQ(FileOf(**keptMatch), files[i]);
        }
    }
    // The made-up styles came through as well: a slant, and emboldening.
    EXPECT_NE(kept[2]->glyphTransform.xy, 0);
    FcBool embolden = FcFalse;
    const auto bold = warm.answers.Match(kRequests[1]);
    ASSERT_TRUE(bold && *bold);
    EXPECT_EQ(FcPatternGetBool(bold->get(), FC_EMBOLDEN, 0, &embolden), FcResultMatch);
    EXPECT_TRUE(embolden);
    EXPECT_EQ(warm.answers.Families(), (std::vector<std::string>{"DejaVu Sans", "Liberation Sans"}));
    EXPECT_FALSE(warm.answers.Save()) << "nothing new to keep";
}

// A cold run on a configuration with no fonts finds nothing; the warm run must get that same
// nothing from the store, as an answer holding a null pattern, without loading the configuration.
TEST_F(FontAnswersTest, NoMatchStaysNone)
{
    // A configuration without fonts matches nothing at all.
    test::WriteFileBytes(File("conf/fonts.conf"), "<?xml version=\"1.0\"?>\n<fontconfig/>\n");
    {
        Run cold(*this);
        EXPECT_EQ(cold.faces.Find("DejaVu Sans", false, false, 0), nullptr);
        ASSERT_TRUE(cold.answers.Save());
    }
    Run warm(*this);
    EXPECT_EQ(warm.faces.Find("DejaVu Sans", false, false, 0), nullptr);
    const auto kept = warm.answers.Match(kRegular);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, nullptr);
    EXPECT_EQ(warm.answers.ConfigurationLoads(), 0);
}

// The store holds only the regular face. The second run answers it from the store, loads the
// configuration once for italic, and the fallback lookup reuses that load so the count stays 1;
// saving succeeds because italic is new, and the third run answers both from the store.
TEST_F(FontAnswersTest, AQuestionTheStoreCannotAnswerLoadsTheConfigurationOnceAndIsKept)
{
    RunCold({kRegular});
    const FaceRequest italic{"DejaVu Sans", false, true, 0};
    {
        Run second(*this);
        ASSERT_NE(second.faces.Find("DejaVu Sans", false, false, 0), nullptr);
        EXPECT_EQ(second.answers.ConfigurationLoads(), 0);
        ASSERT_NE(second.faces.Find(italic.family, false, true, 0), nullptr);
        // Fallback lists come from fontconfig, loaded by now.
        second.faces.FindFallback("DejaVu Sans", false, false, 0, 0x4E00);
        EXPECT_EQ(second.answers.ConfigurationLoads(), 1);
        EXPECT_TRUE(second.answers.Save());
    }
    Run third(*this);
    EXPECT_TRUE(third.answers.Match(kRegular));
    EXPECT_TRUE(third.answers.Match(italic));
    EXPECT_EQ(third.answers.ConfigurationLoads(), 0);
}

// Each case starts from a cold run whose store is used, changes one thing the answers could depend
// on, and expects the next run to ignore the store.
TEST_F(FontAnswersTest, AChangedSetupMakesTheStoreBeIgnored)
{
    struct Case {
        const char *name;
        std::function<void(FontAnswersTest &)> change;
    };
    // Sets access and modification times to now; with UTIME_NOW in tv_nsec the seconds field is
    // ignored, so only the times change, not the content.
    const auto touch = [](const std::string &path) {
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    const Case cases[] = {
        {"the configuration file is changed",
         [&](FontAnswersTest &t) {
             test::WriteFileBytes(t.File("conf/fonts.conf"), test::ReadFileBytes(t.File("conf/fonts.conf")) + " ");
         }},
        {"the configuration file is touched", [&](FontAnswersTest &t) { touch(t.File("conf/fonts.conf")); }},
        {"a font is added", [](FontAnswersTest &t) { test::WriteFileBytes(t.File("fonts/new.ttf"), "x"); }},
        {"a font folder is removed", [](FontAnswersTest &t) { fs::remove_all(t.File("fonts/liberation")); }},
        {"the cache folder is removed", [](FontAnswersTest &t) { fs::remove_all(t.File("cache")); }},
        {"a user configuration appears",
         [](FontAnswersTest &t) {
             fs::create_directories(t.File("home/config/fontconfig"));
             test::WriteFileBytes(t.File("home/config/fontconfig/fonts.conf"), "<fontconfig/>");
         }},
        {"a folder of user configurations appears",
         [](FontAnswersTest &t) { fs::create_directories(t.File("home/config/fontconfig/conf.d")); }},
        {"a user font folder appears", [](FontAnswersTest &t) { fs::create_directories(t.File("home/data/fonts")); }},
        {"the old user font folder appears", [](FontAnswersTest &t) { fs::create_directories(t.File("home/.fonts")); }},
        {"the old user configuration appears",
         [](FontAnswersTest &t) { test::WriteFileBytes(t.File("home/.fonts.conf"), "<fontconfig/>"); }},
        {"a variable fontconfig reads changes", [](FontAnswersTest &) { ::setenv("FC_LANG", "de", 1); }},
        {"a variable fontconfig reads is set", [](FontAnswersTest &) { ::setenv("FONTCONFIG_SYSROOT", "/", 1); }},
        {"fontconfig's version differs",
         [](FontAnswersTest &t) {
             // The store records fontconfig's version on a tab-separated line; rewriting it to
             // another number must make the store stale.
             std::string text = test::ReadFileBytes(t.StorePath());
             const std::string version = "fontconfig\t" + std::to_string(FcGetVersion());
             text.replace(text.find(version), version.size(), "fontconfig\t21100");
             test::WriteFileBytes(t.StorePath(), text);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // test:: below still names the namespace, since lookup of a name followed by :: ignores
        // variables.
        FontAnswersTest &test = *this;
        // Each case starts clean: no store, no cache, an empty home and FC_LANG at en, so one
        // case's change cannot leak into the next.
        fs::remove_all(StorePath());
        fs::remove_all(File("cache"));
        fs::remove_all(File("home"));
        fs::create_directories(File("home"));
        ::setenv("FC_LANG", "en", 1);
        RunCold(kRequests);
        ASSERT_TRUE(StoreIsUsed());
        c.change(test);
        EXPECT_FALSE(StoreIsUsed());
        ::unsetenv("FONTCONFIG_SYSROOT");
        fs::remove(File("fonts/new.ttf"));
        if (!fs::exists(File("fonts/liberation"))) {
            fs::create_directories(File("fonts/liberation"));
            fs::copy_file(test::kLiberationSansFile, File("fonts/liberation/LiberationSans-Regular.ttf"));
        }
    }
}

// Each case spoils the store a cold run wrote; a run then gets no answers and no family list from
// it, finds the face by loading the configuration exactly once, and rewrites the store, which the
// next run uses, unless the store's path is a folder.
TEST_F(FontAnswersTest, ADamagedOrUntrustedStoreIsIgnoredAndWrittenAnew)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &store, const std::string &text)> damage;
    };
    const Case cases[] = {
        {"empty", [](const std::string &store, const std::string &) { test::WriteFileBytes(store, ""); }},
        {"cut short", [](const std::string &store,
                         const std::string &text) { test::WriteFileBytes(store, text.substr(0, text.size() / 2)); }},
        {"without its last line",
         [](const std::string &store, const std::string &text) {
             // Drops the last four bytes, the closing end line.
             test::WriteFileBytes(store, text.substr(0, text.size() - 4));
         }},
        {"cut after a line that ends as the last line does",
         [](const std::string &store, const std::string &text) {
             // Cuts the file before its first family line and ends it with family Legend, whose
             // last four bytes equal the end line, so a check of the final bytes alone would pass
             // it.
             test::WriteFileBytes(store, text.substr(0, text.find("family\t")) + "family\tLegend\n");
         }},
        {"nothing but its first and last lines",
         [](const std::string &store, const std::string &) {
             // A header and end line with nothing between them is still refused.
             test::WriteFileBytes(store, "lumora-font-answers\t1\nend\n");
         }},
        {"another version of the format",
         [](const std::string &store, const std::string &text) {
             // Keeps every line but the first, which now names format 2.
             test::WriteFileBytes(store, "lumora-font-answers\t2" + text.substr(text.find('\n')));
         }},
        {"a line of unknown kind",
         [](const std::string &store, const std::string &text) {
             test::WriteFileBytes(store, text.substr(0, text.size() - 4) + "what\n" + "end\n");
         }},
        {"a face with a bad flag",
         [](const std::string &store, const std::string &text) {
             std::string damaged = text;
             // Turns a face flag of 0 into 2; the six characters replaced are the word face, the
             // tab and the flag.
             damaged.replace(damaged.find("face\t0"), 6, "face\t2");
             test::WriteFileBytes(store, damaged);
         }},
        {"a broken escape",
         [](const std::string &store, const std::string &text) {
             // A family name whose backslash escape stops after one digit at the end of the line.
             test::WriteFileBytes(store, text.substr(0, text.size() - 4) + "family\tA\\x4\n" + "end\n");
         }},
        {"oversized",
         [](const std::string &store, const std::string &text) {
             std::string families;
             // 600000 lines of 9 bytes each add 5,400,000 bytes.
             for (int i = 0; i < 600000; ++i)
                 families += "family\tF\n";
             test::WriteFileBytes(store, text.substr(0, text.size() - 4) + families + "end\n");
         }},
        {"a symbolic link to a store",
         [](const std::string &store, const std::string &text) {
             // The real file holds a valid store, so only the link makes it refused.
             test::WriteFileBytes(store + ".real", text);
             fs::remove(store);
             fs::create_symlink(store + ".real", store);
         }},
        {"a folder",
         [](const std::string &store, const std::string &) {
             fs::remove(store);
             // The store's path becomes a folder with something in it, so Save cannot replace it.
             fs::create_directories(store + "/x");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(StorePath());
        RunCold(kRequests);
        const std::string text = test::ReadFileBytes(StorePath());
        c.damage(StorePath(), text);
        Run run(*this);
        EXPECT_FALSE(run.answers.Match(kRegular));
        EXPECT_FALSE(run.answers.Families());
        EXPECT_NE(run.faces.Find("DejaVu Sans", false, false, 0), nullptr);
        EXPECT_EQ(run.answers.ConfigurationLoads(), 1);
        const bool canReplace = !fs::is_directory(StorePath());
        EXPECT_EQ(run.answers.Save(), canReplace);
        if (canReplace) {
            EXPECT_TRUE(StoreIsUsed());
        }
    }
}

// Faces past what the store keeps are answered by fontconfig, run after
// run, and what is written can always be read back.
TEST_F(FontAnswersTest, ManyFacesKeepTheStoreReadable)
{
    // 3000 names are each kept as matching the regular pattern; the next run still reads the store
    // without loading the configuration and finds Family 0 but not Family 2999, so keeping stops
    // short of the last names.
    RunCold({kRegular});
    Run many(*this);
    const auto regular = many.answers.Match(kRegular);
    ASSERT_TRUE(regular && *regular);
    for (int i = 0; i < 3000; ++i)
        many.answers.KeepMatch({"Family " + std::to_string(i), false, false, 0}, regular->get());
    ASSERT_TRUE(many.answers.Save());

    Run next(*this);
    EXPECT_TRUE(next.answers.Match({"Family 0", false, false, 0}));
    EXPECT_FALSE(next.answers.Match({"Family 2999", false, false, 0}));
    EXPECT_EQ(next.answers.ConfigurationLoads(), 0);
}

TEST_F(FontAnswersTest, AStoreOfAnotherOwnerIsIgnored)
{
    RunCold(kRequests);
    // Giving the store to the next user id needs privileges; without them chown fails and the test
    // is skipped.
    if (::chown(StorePath().c_str(), ::geteuid() + 1, ::getegid()) != 0)
        GTEST_SKIP() << "only root can give a file away";
    EXPECT_FALSE(StoreIsUsed());
}

// Without Start every call is inert: nothing is kept or answered, loading counts nothing, the
// configuration handed out is fontconfig's current one, and Save refuses.
TEST_F(FontAnswersTest, AnUnstartedStoreAnswersNothingAndKeepsNothing)
{
    FontAnswers answers;
    answers.KeepMatch(kRegular, nullptr);
    answers.KeepFamilies({"DejaVu Sans"});
    answers.LoadConfiguration();
    EXPECT_FALSE(answers.Match(kRegular));
    EXPECT_FALSE(answers.Families());
    EXPECT_EQ(answers.ConfigurationLoads(), 0);
    EXPECT_EQ(answers.Configuration(), FcConfigGetCurrent());
    EXPECT_FALSE(answers.Save());
}

} // namespace
} // namespace lumora
