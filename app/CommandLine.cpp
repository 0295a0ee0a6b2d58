// The command line: option table, parsing, write-through and queueing.
#include "app/CommandLine.h"

#include "app/JobFiles.h"
#include "common/AsciiText.h"
#include "common/PathParts.h"
#include "settings/SettingsStore.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

namespace lumora::app {

namespace fs = std::filesystem;
namespace profile = settings::profile;

namespace {

using O = CommandLineOptions;

// Builds a table entry that sets an int member; the text target stays null and the length limit 0,
// so a flag or integer never meets the length check.
OptionSpec Flag(const char *name, int O::*target, const char *usage)
{
    return {name, OptionKind::Flag, target, nullptr, 0, usage};
}

OptionSpec Integer(const char *name, int O::*target, const char *usage)
{
    return {name, OptionKind::Integer, target, nullptr, 0, usage};
}

// The only builder that takes a length limit; the number target stays null, so ParseOptions writes
// through `text` alone for this kind.
OptionSpec Text(const char *name, std::string O::*target, std::size_t longest, const char *usage)
{
    return {name, OptionKind::Text, nullptr, target, longest, usage};
}

constexpr std::size_t kAnyLength = 0;

// A limit of 0 lets any length through; with 127, a 127-byte value passes and a 128-byte one is
// refused.
bool TooLong(const std::string &text, std::size_t longest) { return longest != kAnyLength && text.size() > longest; }

// Linear search by exact match, first entry winning; the pointer is into the static table, so it
// stays valid for the life of the process. Nothing is matched by prefix: "-q5" is not "-q".
const OptionSpec *FindOption(const std::string &argument)
{
    for (const OptionSpec &option : OptionTable())
        if (argument == option.name)
            return &option;
    return nullptr;
}

// The integer options whose values are stored only within a range.
struct BoundedOption {
    const char *name;
    int O::*target;
    int lowest;
    int highest;
    const char *what;
};

// Each initial value in CommandLineOptions decides what a run without the option stores: zoom and
// character spacing start at -1, outside their ranges, so nothing is written; JPEG quality starts
// at 75, inside, so it is written on every run with options.
constexpr BoundedOption kZoom{"-z", &O::zoom, 50, 200, "the zoom"};
constexpr BoundedOption kJpegQuality{"-j", &O::jpegQuality, 1, 100, "the JPEG quality"};
constexpr BoundedOption kCharSpacing{"-b", &O::charSpacing, 0, 50, "the space between characters"};

// Both ends count: zoom 50 and 200 pass, 49 and 201 do not.
bool InRange(const CommandLineOptions &options, const BoundedOption &bounded)
{
    const int value = options.*(bounded.target);
    return value >= bounded.lowest && value <= bounded.highest;
}

} // namespace

// Tells "-h" from "-?" as given, though both set the same member.
bool CommandLineOptions::Named(const std::string &option) const
{
    return std::find(given.begin(), given.end(), option) != given.end();
}

const std::vector<OptionSpec> &OptionTable()
{
    // Built once, on the first call; the order is the order FindOption searches, and the two help
    // entries share one target.
    static const std::vector<OptionSpec> table = {
        Integer("-f", &O::firstPage, "First page to convert"),
        Integer("-l", &O::lastPage, "Last page to convert"),
        Integer("-z", &O::zoom, "Zoom Ratio"),
        Flag("-c", &O::continuous, "Generate in one continuous html page"),
        Flag("-d", &O::removePictures, "Remove pics"),
        Integer("-b", &O::charSpacing, "Set space between characters"),
        Integer("-j", &O::jpegQuality, "Set JPEG quality"),
        Flag("-g", &O::grayscale, "Set JPEG grayscale"),
        Text("-u", &O::userPassword, kLongestPassword, "User password"),
        Text("-w", &O::ownerPassword, kLongestPassword, "Owner password"),
        Flag("-q", &O::exitAfterConvert, "Exit after convert"),
        Flag("-m", &O::runWithoutWindow, "Run without window"),
        Flag("-r", &O::overwriteWithoutPrompt, "Overwrite an existing destination file without prompting to confirm"),
        Text("-i", &O::inputPath, kAnyLength, "PDF file will be convert"),
        Text("-o", &O::outputPath, kAnyLength, "HTM file will be generate"),
        Flag("-h", &O::help, "Print usage information"),
        Flag("-?", &O::help, "Print usage information"),
    };
    return table;
}

bool IsIntegerText(const std::string &text)
{
    // Skips one leading sign. all_of on an empty range is true, so "", "+" and "-" pass as well as
    // "-12"; "1.5" and "12a" do not.
    const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return std::all_of(text.begin() + digits, text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool ParseOptions(std::vector<std::string> &arguments, CommandLineOptions &options, std::size_t *firstOperand,
                  std::string *problem)
{
    bool failed = false;
    // Only the first fault reaches `problem`; later ones just keep `failed` set while the walk
    // goes on.
    const auto fail = [&](const std::string &fault) {
        if (problem && !failed)
            *problem = fault;
        failed = true;
    };
    // Index 0, the program name, is never looked at.
    std::size_t index = 1;
    if (firstOperand)
        *firstOperand = std::string::npos;
    // The index is not advanced after an option: erasing it shifts the next argument into the same
    // slot.
    while (index < arguments.size()) {
        const std::string &argument = arguments[index];
        if (argument == "--") {
            // After the erase, `index` names what stood after "--", which is what firstOperand
            // receives; nothing after it is parsed.
            arguments.erase(arguments.begin() + index);
            if (firstOperand)
                *firstOperand = index;
            break;
        }
        const OptionSpec *option = FindOption(argument);
        // Unknown arguments, files and "-x" alike, stay for ParseCommandLine to sort.
        if (!option) {
            ++index;
            continue;
        }
        // The next argument is taken as the value whatever it looks like: "-u -q" makes "-q" the
        // password, and "-f -q" fails as not a whole number.
        const bool hasValue = index + 1 < arguments.size();
        std::size_t consumed = 1;
        switch (option->kind) {
        case OptionKind::Flag: options.*(option->number) = 1; break;
        case OptionKind::Integer:
            if (hasValue && IsIntegerText(arguments[index + 1])) {
                // LeadingDecimalNumber is asked to clamp on overflow; an empty result stores 0.
                options.*(option->number) =
                    LeadingDecimalNumber(arguments[index + 1], NumberOverflow::Clamp).value_or(0);
                consumed = 2;
            } else if (hasValue) {
                // Only the option is removed here (consumed stays 1), so "abc" in "-f abc" stays
                // behind and is later listed as a file.
                fail(argument + " " + arguments[index + 1] + ": not a whole number");
            } else {
                fail(argument + ": the value is missing");
            }
            break;
        case OptionKind::Text:
            if (!hasValue) {
                fail(argument + ": the value is missing");
            } else if (TooLong(arguments[index + 1], option->longest)) {
                // The value is consumed with the option and its name queued for
                // TooLongValuesMessage; `problem` is not set for this case.
                options.tooLong.push_back(option->name);
                failed = true;
                consumed = 2;
            } else {
                options.*(option->text) = arguments[index + 1];
                consumed = 2;
            }
            break;
        }
        // A flag, or an option whose value was consumed (a too-long text included), counts as
        // given; an integer option that failed does not.
        if (option->kind == OptionKind::Flag || consumed == 2)
            options.given.push_back(option->name);
        arguments.erase(arguments.begin() + index, arguments.begin() + index + consumed);
    }
    return !failed;
}

std::string UsageText()
{
    // Each entry becomes one line; the empty entry gives a blank line.
    static const char *const lines[] = {
        "Usage: lumora [Option]... [<PDF file>]...",
        "-f <page number> : First page to be converted",
        "-l <page number> : Last page to be converted",
        "-z <zoom ratio>  : Set zoom ratio when conversion, the range is from 50 to 200",
        "-c               : Generate in one continuous html page",
        "-d               : Remove pictures from the continuous html page",
        "-b <space number>: Space between characters",
        "-j <jpeg quality>: Set jpeg quality, from 1 to 100",
        "-g               : Set jpeg grayscale",
        "-u <user password>         : User password (this run only, not stored)",
        "-w <owner password>        : Owner password (this run only, not stored)",
        "-q               : Exit after converting",
        "-m               : Run without window",
        "-r               : Overwrite an existing destination file without prompting to confirm",
        "-i <input PDF file name>   : PDF file will be converted",
        "-o <output HTML file name> : HTML file will be generated",
        "-h or -?         : Print usage information",
        "",
        "For example: ",
        "       lumora -q -f 5 -l 8 -i ~/a.pdf -o ~/site/a.htm",
        "       lumora -q -m -r -i \"/tmp/my files/a.pdf\" -o \"/tmp/my site/a.htm\"",
        "       lumora -q -m -r -c -d -i ~/a.pdf -o ~/site/a.htm",
        "       lumora -q -m -r -u user -w owner ~/a.pdf ~/b.pdf",
    };
    std::string text;
    for (const char *line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

namespace {

// Writes a setting for later runs and, when asked to, keeps it for this one.
class OptionWriter {
public:
    // keepInMemory is fixed per writer, so every setting of one call is treated alike.
    explicit OptionWriter(bool keepInMemory) : keep_(keepInMemory) {}

    template <class Setting, class Value>
    void operator()(const Setting &setting, const Value &value) const
    {
        // The stored setting is written first in every case; keeping it in memory is the extra
        // step for this process.
        settings::Write(setting, value);
        if (keep_)
            settings::KeepInMemory(setting, value);
    }

private:
    bool keep_;
};

} // namespace

void WriteOptionsToSettings(const CommandLineOptions &options, bool keepInMemory)
{
    const OptionWriter write(keepInMemory);
    // The initial 75 stands when -j is missing, so every run stores one.
    if (InRange(options, kJpegQuality))
        write(profile::CRasterImage::m_iJPGQuality, options.jpegQuality);
    // Written unconditionally: a command line with options but without -g stores 0, clearing a
    // grayscale set earlier; -c and -d below behave the same.
    write(profile::CRasterImage::m_bGrayscale, options.grayscale ? 1 : 0);
    // Passwords given here serve this run only: a password in a profile is
    // a password on disk, and every later run would try it.
    if (!options.userPassword.empty())
        settings::KeepInMemory(profile::CPDFPassword::m_szUserPassword, options.userPassword);
    if (!options.ownerPassword.empty())
        settings::KeepInMemory(profile::CPDFPassword::m_szOwnerPassword, options.ownerPassword);
    if (SetsZoom(options))
        write(profile::ZoomRatio::Zoom, options.zoom);
    write(profile::GenerateInOneHTMLPage::Flag, options.continuous ? 1 : 0);
    write(profile::m_bRemovePics::Flag, options.removePictures ? 1 : 0);
    if (InRange(options, kCharSpacing))
        write(settings::config::QUILLON::CharSpaces, options.charSpacing);
    // The range type 1 is stored together with both ends, so -f alone also stores the initial last
    // page 100000.
    if (SetsPageRange(options)) {
        write(profile::PageRangeType::Type, 1);
        write(profile::PageRange::From, options.firstPage);
        write(profile::PageRange::To, options.lastPage);
    }
}

bool SetsPageRange(const CommandLineOptions &options)
{
    // Compared with a default-built value, so "-f 0 -l 100000" counts as no range.
    const CommandLineOptions initial;
    return options.firstPage != initial.firstPage || options.lastPage != initial.lastPage;
}

bool SetsZoom(const CommandLineOptions &options) { return InRange(options, kZoom); }

std::vector<std::string> UnusedValueMessages(const CommandLineOptions &options)
{
    std::vector<std::string> messages;
    for (const BoundedOption &bounded : {kZoom, kJpegQuality, kCharSpacing}) {
        // A missing option gives no line even when its initial value lies outside, so a run
        // without -z says nothing about -1; "-z 300" gives one.
        if (!options.Named(bounded.name) || InRange(options, bounded))
            continue;
        messages.push_back(std::string(bounded.name) + " " + std::to_string(options.*(bounded.target)) + ": " +
                           bounded.what + " goes from " + std::to_string(bounded.lowest) + " to " +
                           std::to_string(bounded.highest) + "; not changed");
    }
    return messages;
}

void ApplyRunFlags(RunFlags &flags, const CommandLineOptions &options, bool unattended)
{
    // An unattended run is forced windowless and ending; overwriting without asking still needs
    // -r.
    flags.exitAfterConvert = options.exitAfterConvert != 0 || unattended;
    flags.runWithoutWindow = options.runWithoutWindow != 0 || unattended;
    flags.overwriteWithoutPrompt = options.overwriteWithoutPrompt != 0;
}

std::string OutputStartPage(const std::string &pdfPath, const std::string &outputPath)
{
    // Without -o the PDF path names the folder too. An empty base name, or one starting with '*',
    // takes the PDF's base name instead, so every file of a batch gets a folder of its own.
    const std::string &named = outputPath.empty() ? pdfPath : outputPath;
    std::string baseName = BaseNameOf(named);
    if (baseName.empty() || baseName[0] == '*')
        baseName = BaseNameOf(pdfPath);
    return FolderWithSlash(named) + baseName + "/index.htm";
}

void AddJob(ConversionJob &job, const std::string &pdfPath, const std::string &outputPath)
{
    // An empty path queues nothing and leaves the job untouched.
    if (pdfPath.empty())
        return;
    job.Append({pdfPath, OutputStartPage(pdfPath, outputPath)});
}

int FindPdfFiles(const std::string &directory, const std::string &pattern, std::vector<std::string> &list)
{
    std::vector<std::string> found;
    std::error_code error;
    // An empty directory means the current one. An error on opening or stepping ends the walk
    // quietly, keeping what was found so far.
    for (fs::directory_iterator it(directory.empty() ? "." : directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // A failed kind check leaves the entry counted as no directory; the pattern is matched
        // against the file name alone, ignoring case.
        if (it->is_directory(kindError) || ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        // A file in the current folder is named as it was found there.
        if (directory.empty())
            found.push_back(name);
        else
            found.push_back(directory.back() == '/' ? directory + name : directory + "/" + name);
    }
    // Only this call's finds are sorted; they go after whatever the list already held, and the
    // return counts the whole list.
    std::sort(found.begin(), found.end());
    list.insert(list.end(), found.begin(), found.end());
    return int(list.size());
}

int QueueInputFiles(ConversionJob &job, const CommandLineOptions &options)
{
    if (options.inputPath.empty())
        return 0;
    const std::string pattern = AsciiLowered(FileNameOf(options.inputPath));
    // A name without "*.pdf", even another pattern such as "*.txt", is queued as a single file.
    if (pattern.find("*.pdf") == std::string::npos) {
        AddJob(job, options.inputPath, options.outputPath);
        return 1;
    }
    std::vector<std::string> found;
    FindPdfFiles(FolderWithSlash(options.inputPath), pattern, found);
    for (const std::string &path : found)
        AddJob(job, path, options.outputPath);
    // `found` started empty, so this is the number of files matched here.
    return int(found.size());
}

ParsedCommandLine ParseCommandLine(std::vector<std::string> arguments)
{
    ParsedCommandLine commandLine;
    commandLine.hasArguments = arguments.size() > 1;
    const std::size_t given = arguments.size();
    std::size_t firstOperand = std::string::npos;
    commandLine.parsed = ParseOptions(arguments, commandLine.options, &firstOperand, &commandLine.problem);
    // The "--" itself was removed by ParseOptions but is no option, so it is not counted: "lumora
    // -- a.pdf" removes 1 argument, making hasOptions false, while "lumora -q a.pdf" makes it
    // true.
    const std::size_t endOfOptions = firstOperand == std::string::npos ? 0 : 1;
    commandLine.hasOptions = given - arguments.size() > endOfOptions;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string &argument = arguments[index];
        // "-" alone and anything after "--" name files too.
        const bool looksLikeAnOption = argument.size() > 1 && argument[0] == '-' && index < firstOperand;
        (looksLikeAnOption ? commandLine.ignored : commandLine.files).push_back(argument);
    }
    return commandLine;
}

bool WantsUsage(const ParsedCommandLine &commandLine)
{
    // A bare start never shows usage; a failed parse, too-long values included, shows it as -h
    // does.
    return commandLine.hasArguments && (!commandLine.parsed || commandLine.options.help);
}

std::string TooLongValuesMessage(const CommandLineOptions &options)
{
    std::string message;
    for (const std::string &name : options.tooLong)
        message += (message.empty() ? "" : "; ") + std::string("the value of ") + name + " is longer than " +
                   std::to_string(kLongestPassword) + " bytes, more than a PDF password can have";
    // Two too-long values give "Nothing was converted: the value of -u is …; the value of -w is …
    // ."
    return message.empty() ? message : "Nothing was converted: " + message + ".";
}

namespace {

// The page range and zoom an unattended run starts with hold for all its
// files: a run started meanwhile that stores a range of its own would
// otherwise cut this one's later files.
void KeepStoredRangeAndZoom()
{
    // Reads each stored value now and pins it in memory for the rest of the process.
    for (const settings::NumberSetting *setting :
         {&profile::PageRangeType::Type, &profile::PageRange::From, &profile::PageRange::To, &profile::ZoomRatio::Zoom})
        settings::KeepInMemory(*setting, settings::Read(*setting));
}

} // namespace

int ApplyCommandLine(ConversionJob &job, const ParsedCommandLine &commandLine, bool unattended)
{
    // Without arguments nothing is set and 0 is returned.
    if (!commandLine.hasArguments)
        return 0;
    ApplyRunFlags(job.Flags(), commandLine.options, unattended);
    // Files alone (a file manager's "Open with") are a drop: the stored
    // settings and the output type stay as the user left them.
    if (commandLine.hasOptions) {
        // Only an unattended run pins the values it writes.
        WriteOptionsToSettings(commandLine.options, unattended);
        // Command-line runs make sites whatever output type is stored.
        job.Flags().conversionType = kHtmlSite;
    }
    // Pinned after the write, so the kept range and zoom include what this command line stored.
    if (unattended)
        KeepStoredRangeAndZoom();
    // The worker waits until every named file is queued: with -q it would
    // otherwise end the process after a file that was quick.
    job.Pause();
    int queued = QueueInputFiles(job, commandLine.options);
    const std::string &output = commandLine.options.outputPath;
    for (const std::string &pdf : commandLine.files) {
        // Without -o, StartPageFor decides the start page; with it, each file goes under the
        // folder of -o.
        if (output.empty())
            job.Append({pdf, StartPageFor(pdf)});
        else
            AddJob(job, pdf, FolderWithSlash(output));
        ++queued;
    }
    // Resume wakes the worker, which then sees the full queue.
    job.Resume();
    return queued;
}

} // namespace lumora::app
