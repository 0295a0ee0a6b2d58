// Whether the program needs a window at all.
#include "GuiTestSupport.h"

#include "gui/Startup.h"

#include <gtest/gtest.h>

namespace lumora::gui {
namespace {

// options follow the program name. display says whether a display is set up. withoutWindow is the
// expected verdict for those options.
struct StartCase {
    const char *name;
    std::vector<std::string> options;
    bool display;
    bool withoutWindow;
};

class StartupTest : public test::GuiTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartupTest, UnattendedOrDisplaylessRunsHaveNoWindow)
{
    const StartCase &c = GetParam();
    // A Wayland display named by its socket path counts when the path exists.
    const std::string socket = environment_.File("wayland-0");
    test::Touch(socket);
    // DISPLAY is emptied so only WAYLAND_DISPLAY decides: the touched socket path when display is
    // true, empty otherwise.
    test::ScopedVariable x11("DISPLAY", "");
    test::ScopedVariable wayland("WAYLAND_DISPLAY", c.display ? socket : "");
    std::vector<std::string> arguments{"lumora"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(HasDisplay(), c.display);
    // -m alone, or no display at all, runs without a window. "-i a.pdf" or no options on a display
    // opens one.
    EXPECT_EQ(RunsWithoutWindow(app::ParseCommandLine(arguments)), c.withoutWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StartupTest,
    ::testing::Values(StartCase{"UnattendedOnADesktop", {"-q", "-m", "-r", "-i", "a.pdf"}, true, true},
                      StartCase{"HiddenOnADesktop", {"-m"}, true, true},
                      StartCase{"WindowOnADesktop", {"-i", "a.pdf"}, true, false},
                      StartCase{"NoArgumentsOnADesktop", {}, true, false},
                      StartCase{"NoDisplay", {"-i", "a.pdf"}, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace lumora::gui
