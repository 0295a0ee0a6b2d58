#pragma once
// The command line: the option table, its parsing, the write-through of the
// options into the stored settings and the queueing of the named files.
//
// The options persist: they are written into the settings, and the job reads
// them from there exactly as if they had been set in the preference pages.
#include "app/ConversionJob.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lumora::app {

// The targets of the options, with their initial values.
struct CommandLineOptions {
    int firstPage = 0;              // -f
    int lastPage = 100000;          // -l
    int zoom = -1;                  // -z
    int continuous = 0;             // -c
    int removePictures = 0;         // -d
    int charSpacing = -1;           // -b
    int jpegQuality = 75;           // -j
    int grayscale = 0;              // -g
    std::string userPassword;       // -u
    std::string ownerPassword;      // -w
    int exitAfterConvert = 0;       // -q
    int runWithoutWindow = 0;       // -m
    int overwriteWithoutPrompt = 0; // -r
    std::string inputPath;          // -i
    std::string outputPath;         // -o
    int help = 0;                   // -h, -?
    // The text options whose value was too long to take, in the order given.
    std::vector<std::string> tooLong;
    // The options met, in order, so that a value equal to a target's initial
    // one can still be told from a missing option.
    std::vector<std::string> given;

    bool Named(const std::string &option) const;
};

enum class OptionKind { Flag, Integer, Text };

struct OptionSpec {
    const char *name;
    OptionKind kind;
    int CommandLineOptions::*number = nullptr;       // flag and integer targets
    std::string CommandLineOptions::*text = nullptr; // text targets
    // The longest text taken, in bytes; a longer one is refused, never cut
    // (a cut password or path is another one). 0 takes any length.
    std::size_t longest = 0;
    const char *usage = "";
};

const std::vector<OptionSpec> &OptionTable();

// Walks the arguments from the second one. Consumed options and their values
// are removed; anything else stays. "--" ends the options and is removed
// too; firstOperand, when given, receives the index of the first argument
// that stood after it (std::string::npos without one). False when an integer
// option lacks an integer value or an integer or text option lacks its value;
// problem, when given, then receives the first such fault ("-f abc: not a
// whole number").
bool ParseOptions(std::vector<std::string> &arguments, CommandLineOptions &options, std::size_t *firstOperand = nullptr,
                  std::string *problem = nullptr);

// An optional sign followed only by decimal digits (none at all gives 0).
bool IsIntegerText(const std::string &text);

// The usage text: 23 lines, each ended by a carriage return and a line feed.
std::string UsageText();

// Writes the options into the stored settings, in the order and within the
// ranges the options allow. With keepInMemory the process also converts
// with the values it wrote, even when another process changes the stored
// settings meanwhile (parallel unattended runs would otherwise spoil each
// other's output); what the command line did not set is still read afresh.
// Passwords (-u, -w) are never written: they are kept in memory for the
// files of this process only, whatever keepInMemory says.
void WriteOptionsToSettings(const CommandLineOptions &options, bool keepInMemory = false);

// Whether the options store a page range, and a zoom, for this run and later ones.
bool SetsPageRange(const CommandLineOptions &options);
bool SetsZoom(const CommandLineOptions &options);

// A line for each value given that lies outside its option's range and so is
// not stored ("-z 300: the zoom goes from 50 to 200; not changed").
std::vector<std::string> UnusedValueMessages(const CommandLineOptions &options);

// Sets the job's -q, -m and -r flags. An unattended run reports like
// -m and ends after its queue like -q: its window can never be used.
void ApplyRunFlags(RunFlags &flags, const CommandLineOptions &options, bool unattended = false);

// The start page a job for pdfPath gets: a folder of its own, named after
// the output's (or else the PDF's) base name, with index.htm inside.
std::string OutputStartPage(const std::string &pdfPath, const std::string &outputPath);

// Queues { pdfPath, its start page }; nothing for an empty path.
void AddJob(ConversionJob &job, const std::string &pdfPath, const std::string &outputPath);

// Appends the regular files in directory whose names match pattern, without
// regard to case, in name order; the number of paths in the list.
int FindPdfFiles(const std::string &directory, const std::string &pattern, std::vector<std::string> &list);

// The input path (-i): one file, or a pattern containing "*.pdf". The
// number of files queued.
int QueueInputFiles(ConversionJob &job, const CommandLineOptions &options);

// The command line as start-up finds it: parsed once, before anything else,
// since whether a window is wanted at all depends on -m.
struct ParsedCommandLine {
    bool hasArguments = false; // more than the program name
    bool hasOptions = false;   // at least one option of the table
    bool parsed = true;        // no option lacked its value
    std::string problem;       // why not, when it did not
    CommandLineOptions options;
    // PDF files named without -i (as a file manager's "Open with" names
    // them): each is queued as a dropped file is, its site beside it.
    std::vector<std::string> files;
    std::vector<std::string> ignored; // unknown options, such as "-x"
};
ParsedCommandLine ParseCommandLine(std::vector<std::string> arguments);

// Whether the usage dialog takes the place of the run (exit code 1).
bool WantsUsage(const ParsedCommandLine &commandLine);

// Why the command line was refused when an option's value was too long;
// empty otherwise.
std::string TooLongValuesMessage(const CommandLineOptions &options);

// The longest password -u and -w take: PDF 2.0 passwords are up to 127
// bytes of UTF-8.
inline constexpr std::size_t kLongestPassword = 127;

// The command-line handling of start-up, run once the worker is polling:
// the run flags, the options written through to the settings, the HTML
// output type in memory, and the named files queued (-i first, then the
// files named without it). Nothing without arguments; a command line of
// files alone leaves the settings and the output type as they are, as a drop
// does. An unattended run keeps the options it wrote for its own files and
// ends after its queue (see ApplyRunFlags), and converts with the page range
// and zoom stored when it started, whatever other runs store meanwhile.
// Files named beside -i go into the folder of -o when it is given, each in
// a folder of its own, as the files of a pattern do. The number of files
// queued.
int ApplyCommandLine(ConversionJob &job, const ParsedCommandLine &commandLine, bool unattended = false);

} // namespace lumora::app
