/*
 * Turns a command line into one printed report or a batch of them, and a failure into an exit
 * code. Main declares the options of the plain command, demo and batch into flag structs, parses,
 * and then resolves the flags into a Destination, report options and patient texts before it reads
 * a recording. Single reports, the demo and each batch record all end in RenderReport, which
 * prepares the report, has it printed and delivers it to a file, a printer or a preview. Parse
 * errors are reworded by ParseErrorText and return at once; what is thrown later goes through
 * ReportFailure. The flag structs are filled through references the parser holds, so they must be
 * declared before parsing and live as long as it does.
 */
#include "Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <thread>

#include "Batch.h"
#include "DicomPatient.h"
#include "Failure.h"
#include "PreviewProgram.h"
#include "SignalCleanup.h"
#include "Version.h"
#include "core/Ascii.h"
#include "core/Utf8ToGbk.h"
#include "formats/EncapsulatedPdf.h"
#include "formats/Readers.h"
#include "formats/Synthetic.h"
#include "formats/WfdbRecording.h"
#include "measure/MeasureWindow.h"
#include "qelprt/qelprt.h"
#include "report/DemoPatient.h"
#include "report/PreparedReport.h"
#include "report/RecordedFields.h"

namespace qelprint {
using namespace qelecg;
namespace fs = std::filesystem;
namespace {

// Part of the footer of the main, demo and batch help. It is plain text, so it has to be kept in
// step by hand with the codes that Main, ReportFailure and RunBatch return.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  the report was written (batch: every report)\n"
    "  1  the library could not make the report (batch: at least one record failed)\n"
    "  2  the command line is wrong\n"
    "  3  a record, the patient file or a --set value cannot be used\n"
    "  4  the report was made but cannot be put where it should go\n"
    "  130  batch: stopped by Ctrl-C or SIGTERM; the reports begun were finished\n";

// Built from the field tables themselves, so a field added to TextFields or MeasureFields shows up
// in the help without a change here.
std::string FieldNames() {
    std::string names;
    for (const TextField& f : TextFields())
        names += (names.empty() ? "" : " ") + std::string(f.name);
    std::string measures;
    for (const MeasureField& f : MeasureFields())
        measures += (measures.empty() ? "" : " ") + std::string(f.name);
    return "Patient fields (JSON keys and --set): " + names + "\nMeasurements: " + measures +
           "\nThe patient file may also hold \"MeasureTables\": [{\"Title\", \"Columns\", "
           "\"Rows\"}].\n";
}

// A number of at least `least` (and a whole one that fits `unsigned` where `whole`), told so
// in words.
CLI::Validator AtLeast(double least, const char* description, bool whole = false) {
    // CLI11 calls a validator with the raw text before converting it; an empty return accepts the
    // value, and anything else becomes the error message.
    return CLI::Validator(
        [least, whole](std::string& value) -> std::string {
            double v = 0;
            std::size_t used = 0;
            try {
                // std::stod stops at the first character it cannot use and stores how many it
                // took: for "3s" it takes 1 of 2 characters, which the size test below turns into
                // "not a number".
                v = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // Also refuses "inf" and "nan", which std::stod reads without complaint. Text that
            // made it throw, such as "abc" or a number beyond double's range, arrives here with
            // used at 0.
            if (used != value.size() || used == 0 || !std::isfinite(v))
                return "\"" + value + "\" is not a number";
            if (!(v >= least))
                return value + " is too small: it must be " + SecondsText(least) + " or more";
            if (whole && v != std::floor(v)) return value + " is not a whole number";
            // Compared as doubles, before any conversion to unsigned could go wrong: with 32-bit
            // unsigned, 4294967295 passes and 4294967296 is too large.
            if (whole && v > std::numeric_limits<unsigned>::max()) return value + " is too large";
            return {};
        },
        description);
}

// One of `words`, told so in words; --help shows them as {a,b,c}.
CLI::Validator OneOf(const std::vector<std::string>& words) {
    // Two joins of the same words: 150, 100 and 40 give "150,100,40" for the help and "150, 100 or
    // 40" for the error message.
    std::string shown, listed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        shown += (i == 0 ? "" : ",") + words[i];
        listed += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    // The lambda holds copies of the words and the message, because the validator is kept by the
    // option and runs at parse time, long after this function has returned.
    return CLI::Validator(
        [words, listed](std::string& value) -> std::string {
            if (std::find(words.begin(), words.end(), value) != words.end()) return {};
            return "\"" + value + "\" is not " + listed;
        },
        "{" + shown + "}");
}

// Binds each option to a member of `f` by reference, so `f` must outlive the parse. The struct's
// initial values are the defaults, and capture_default_str copies some of them into the help at
// this point. The demo passes withStart as false and so has no --start.
void AddReportFlags(CLI::App& app, ReportFlags& f, bool withStart) {
    auto* formats = app.add_option("--formats", f.formats,
                                   "Pages to print, digits 0-5 (default 012345): 0 12x1 portrait, "
                                   "1 6x2, 2 3x4 with three rhythm strips, 3 3x4 with one, "
                                   "4 12x1 landscape, 5 average beats")
                        ->type_name("DIGITS");
    auto* format = app.add_option("--format", f.format, "One page format, 0-5")
                       ->check(OneOf({"0", "1", "2", "3", "4", "5"}))
                       ->type_name("N");
    // One call is enough: CLI11 records an exclusion on both options, so the order in which the
    // user gives them does not matter.
    formats->excludes(format);
    app.add_option("--gain", f.gain,
                   "mm/mV: 5, 10, 20, 15 (10 for the limb leads, 5 for the chest leads), or auto: "
                   "the largest at which no lead runs into its neighbour's row")
        ->check(OneOf({"5", "10", "15", "20", "auto"}))
        ->type_name("MM_PER_MV")
        ->capture_default_str();
    app.add_option("--rhythm", f.rhythm,
                   "Rhythm strip lead by name (any case), or none: no rhythm strip on the 6x2 page "
                   "(default II, or the first lead a recording without II holds)")
        ->type_name("LEAD");
    if (withStart)
        app.add_option("--start", f.start,
                       "Seconds into the record where the printed 10 s begin (default 0)")
            ->check(AtLeast(0, "SECONDS >= 0"))
            ->type_name("SECONDS");
    app.add_option("--filter", f.filter,
                   "Filters of the printed traces: diagnostic (0.05-150 Hz), muscle (0.5-40 Hz) "
                   "or none (raw)")
        ->check(OneOf({"diagnostic", "muscle", "none"}))
        ->type_name("PRESET")
        ->capture_default_str();
    // OneOf compares text, not numbers, so 150 is accepted here and 150.0 is refused.
    app.add_option("--lowpass", f.lowPass, "Low-pass of the filter, Hz: 150, 100 or 40")
        ->check(OneOf({"150", "100", "40"}))
        ->type_name("HZ");
    app.add_option("--notch", f.notch, "Mains notch, Hz: 50 or 60 (default none)")
        ->check(OneOf({"50", "60"}))
        ->type_name("HZ");
    app.add_option("-p,--patient", f.patient, "Patient file (JSON, UTF-8)")->type_name("FILE");
    // Each --set takes exactly one value. Without allow_extra_args(false) an option that collects
    // a list would go on taking the words after it, among them the RECORD.
    app.add_option("--set", f.sets,
                   "FIELD=VALUE: a patient field or measurement; wins over the patient file; "
                   "in a text \\n breaks the line, \\\\ is a backslash")
        ->allow_extra_args(false)
        ->type_name("FIELD=VALUE");
}

// The option pointers are kept beside the values because --print and --preview may come without
// one: only count() tells "given, but empty" from "not given". The options belong to the CLI::App,
// so the pointers hold only as long as it lives.
struct DestinationFlags {
    std::string output;
    std::string printer;
    std::string preview;
    CLI::Option* outputOption = nullptr;
    CLI::Option* printOption = nullptr;
    CLI::Option* previewOption = nullptr;
    // Set only by the plain command's flag; for the demo it stays false.
    bool printedPatientWins = false;
};

// `printNote` tells how --print's optional value is told from what follows it.
void AddDestinationFlags(CLI::App& app, DestinationFlags& d, const char* outputHelp,
                         const char* printNote) {
    d.outputOption = app.add_option("-o,--output", d.output, outputHelp)->type_name("FILE");
    // With expected(0, 1) the parser takes a following word that is no option as the destination,
    // so in "--print a.hea" the record is swallowed. Main looks for this case when no RECORD is
    // left.
    d.printOption = app.add_option("--print", d.printer,
                                   std::string("Print through CUPS, on DESTINATION or the default "
                                               "printer") +
                                       printNote)
                        ->expected(0, 1)
                        ->type_name("[DESTINATION]");
    d.previewOption = app.add_option("--preview", d.preview,
                                     "Preview as pdf (default), png, svg or jsonl, with the "
                                     "preview command of the settings")
                          ->expected(0, 1)
                          ->type_name("[TYPE]");
    // Covers all three pairs, so after a successful parse at most one of the three options has a
    // count above zero. ResolveDestination relies on that.
    d.outputOption->excludes(d.printOption)->excludes(d.previewOption);
    d.printOption->excludes(d.previewOption);
}

bool IsDicomFile(const fs::path& file) { return AsciiLower(file.extension().string()) == ".dcm"; }

// The output type a file name asks for. Throws UsageError for a folder and for an ending that
// names no type, so a bad name is told before a report is made.
OutputType FileType(const fs::path& file) {
    std::error_code error;
    // A path such as "out/" has no file name and counts as a folder even when nothing exists
    // there; the message then suggests "out/report.pdf". The error code only keeps is_directory
    // from throwing.
    if (!file.has_filename() || fs::is_directory(file, error))
        throw UsageError("-o " + file.string() +
                         ": a folder; give the report's file name, such as " +
                         (file / "report.pdf").lexically_normal().string() +
                         " (qelprint batch prints many records into a folder)");
    // A .dcm file wraps the library's PDF, so the report is made as pdf, and ResolveDestination
    // sets `dicom` to ask for the wrapping.
    auto type = IsDicomFile(file) ? OutputTypeNamed("pdf") : OutputTypeOfFile(file);
    if (!type)
        throw UsageError("cannot tell the output type of \"" + file.string() +
                         "\": the file must end in .pdf, .png, .svg, .jsonl or .dcm");
    return *type;
}

// Turns the parsed flags into one destination, or throws UsageError. `defaultFile` is used when
// none of the three options was given; null means that one of them is needed.
Destination ResolveDestination(const DestinationFlags& d, const char* defaultFile) {
    Destination to;
    if (d.printOption->count() > 0) {
        to.kind = Destination::kPrinter;
        to.printer = d.printer;
    } else if (d.previewOption->count() > 0) {
        to.kind = Destination::kPreview;
        // No value means pdf. A type is checked here and not by the parser, since the option
        // carries no validator.
        auto type = OutputTypeNamed(d.preview.empty() ? "pdf" : d.preview);
        if (!type)
            throw UsageError("--preview " + d.preview +
                             ": the type must be pdf, png, svg or jsonl");
        to.type = *type;
    } else if (d.outputOption->count() > 0 || defaultFile != nullptr) {
        to.file = d.outputOption->count() > 0 ? fs::path(d.output) : fs::path(defaultFile);
        // Has to come before FileType, which would take an empty path for a folder because it has
        // no file name.
        if (to.file.empty()) throw UsageError("-o: the file name is empty");
        to.type = FileType(to.file);
        to.dicom = IsDicomFile(to.file);
    } else {
        throw UsageError(
            "say where the report goes: -o FILE, --print [DESTINATION] or --preview [TYPE]");
    }
    to.printedPatientWins = d.printedPatientWins;
    // Tested after the branches because `dicom` is known only then; it stays unset for a printer
    // or a preview, so the flag is refused there too.
    if (to.printedPatientWins && !to.dicom)
        throw UsageError("--printed-patient-wins: only with -o FILE.dcm, which names a patient");
    return to;
}

// --help with qelprint's own usage lines in place of the parser's.
class HelpFormatter : public CLI::Formatter {
public:
    // Usage lines are kept by the address of the command, because one formatter object serves the
    // main command and its subcommands. A command without an entry gets the parser's own usage
    // line.
    void SetUsage(const CLI::App* command, std::string usage) {
        usages_[command] = std::move(usage);
    }
    std::string make_usage(const CLI::App* command, std::string name) const override {
        const auto it = usages_.find(command);
        return it == usages_.end() ? CLI::Formatter::make_usage(command, std::move(name))
                                   : it->second;
    }

private:
    std::map<const CLI::App*, std::string> usages_;
};

// "qelprint", "qelprint demo", "qelprint batch".
std::string CommandName(const CLI::App& command) {
    return command.get_parent() == nullptr ? "qelprint" : "qelprint " + command.get_name();
}

// The command a parse error is in: the subcommand given, else qelprint itself.
const CLI::App& CommandOf(const CLI::App& app) {
    // An empty filter makes CLI11 return every declared subcommand, not just those given, hence
    // the test of parsed().
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->parsed()) return *sub;
    return app;
}

// What an option's value is called in --help: "FILE", "MM_PER_MV".
std::string ValueName(const CLI::Option& o) {
    const std::string type = o.get_type_name();
    // CLI11 appends the validators' descriptions to the type name: "HZ:{50,60}" is cut to "HZ".
    // Without a colon, find returns npos and the whole name is kept.
    return type.substr(0, type.find(':'));
}

// An option as a user writes it, with its value: "-o OUTDIR", "--gain MM_PER_MV", "DIR".
std::string Written(const CLI::Option& o) {
    if (o.get_positional()) return o.get_name();
    const std::string type = ValueName(o);
    const std::string name =
        o.get_snames().empty() ? "--" + o.get_lnames().front() : "-" + o.get_snames().front();
    return type.empty() ? name : name + " " + type;
}

// The option of the command named as the parser names it ("--output", "DIR"), or null.
const CLI::Option* OptionNamed(const CLI::App& command, const std::string& name) {
    for (const CLI::Option* o : command.get_options())
        if (o->get_name() == name || o->check_name(name)) return o;
    return nullptr;
}

// Which of the other commands take the option.
std::string OwnersOf(const CLI::App& app, const CLI::App& command, const std::string& name) {
    // The command that got the error is left out, so the list names only places where the option
    // would work. For --print given to batch the text is "qelprint RECORD and qelprint demo".
    std::vector<std::string> owners;
    auto check = [&](const CLI::App& c, const std::string& called) {
        if (&c != &command && OptionNamed(c, name) != nullptr) owners.push_back(called);
    };
    check(app, "qelprint RECORD");
    for (const CLI::App* sub : app.get_subcommands({})) check(*sub, CommandName(*sub));
    std::string text;
    for (std::size_t i = 0; i < owners.size(); ++i)
        text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
    return text;
}

// The words the parser did not take, in qelprint's words: the options the command does not have
// (and which command has them), then the words left over.
std::string ExtrasText(const std::string& text, const CLI::App& app, const CLI::App& command,
                       int argc, char** argv) {
    std::vector<std::string> words;
    // Relies on ParseErrorText having found ": " in the text; the words the parser did not take
    // follow it.
    std::istringstream in(text.substr(text.find(": ") + 2));
    for (std::string w; in >> w;) words.push_back(w);
    // The place of a word on the command line, or argc for one that equals no argument, which puts
    // it last. Repeated words share the first one's place, and the stable sort keeps their order.
    auto position = [&](const std::string& w) {
        for (int i = 1; i < argc; ++i)
            if (w == argv[i]) return i;
        return argc;
    };
    // The parser lists them last first.
    std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
        return position(a) < position(b);
    });
    std::vector<std::string> options, left;
    bool afterDashes = false;
    // Words after "--" count as left over even when they begin with a dash, and so does a lone
    // "-". An option given as "--foo=3" is named without its value, as "--foo".
    for (const std::string& w : words) {
        if (w == "--")
            afterDashes = true;
        else if (!afterDashes && w.size() > 1 && w[0] == '-')
            options.push_back(w.substr(0, w.find('=')));
        else
            left.push_back(w);
    }
    std::string leftText;
    for (const std::string& w : left) leftText += (leftText.empty() ? "" : " ") + w;
    const std::string name = CommandName(command);
    std::string message;
    if (!options.empty()) {
        message = name + " has no option";
        for (std::size_t i = 0; i < options.size(); ++i)
            message += (i == 0 ? " " : ", ") + options[i];
        // Only the first unknown option is looked up in the other commands, which keeps the
        // message to one line.
        if (const std::string owners = OwnersOf(app, command, options[0]); !owners.empty())
            message += " (" + options[0] + " is an option of " + owners + ")";
        if (!left.empty()) message += "; left over: " + leftText;
    } else if (&command == &app) {
        message =
            "qelprint prints one RECORD; left over: " + leftText + " (qelprint batch prints many)";
    } else {
        message = name + " takes no RECORD; left over: " + leftText;
    }
    return message;
}

// The parser's message in qelprint's words.
std::string ParseErrorText(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv) {
    // Works from CLI11's exception types and from the wording of their texts, so a change of that
    // wording makes a branch miss its pattern. Most branches then fall back to the parser's own
    // text.
    const std::string text = e.what();
    const CLI::App& command = CommandOf(app);
    const std::string_view view = text;
    if (view.rfind("The following argument", 0) == 0 && view.find(": ") != std::string_view::npos)
        return ExtrasText(text, app, command, argc, argv);
    if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
        // The text reads "--formats excludes --format"; 10 is the length of " excludes " with both
        // its spaces.
        const std::size_t at = text.find(" excludes ");
        const std::string a = text.substr(0, at), b = text.substr(at + 10);
        const std::vector<std::string> destinations = {"--output", "--print", "--preview"};
        auto destination = [&](const std::string& n) {
            return std::find(destinations.begin(), destinations.end(), n) != destinations.end();
        };
        // Two destinations get a sentence naming all three, since -o, --print and --preview
        // exclude one another; other pairs, such as --formats and --format, are named as they are.
        if (destination(a) && destination(b))
            return "-o, --print and --preview each say where the report goes: give one of them";
        return a + " and " + b + " cannot be given together: give one of them";
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        // A batch without a folder gives "qelprint batch needs at least one DIR", one without -o
        // gives "qelprint batch needs -o OUTDIR". A name that is no option of the command keeps
        // the parser's text.
        const std::string name = text.substr(0, text.find(" is required"));
        if (const CLI::Option* o = OptionNamed(command, name))
            return CommandName(command) + " needs " +
                   (o->get_positional() && o->get_items_expected_max() > 1 ? "at least one " : "") +
                   Written(*o);
        return text;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        const std::size_t colon = text.find(": ");
        const std::string name = text.substr(0, colon);
        const CLI::Option* o = OptionNamed(command, name);
        // The last word of this text is the number received: one ending in "required but received
        // 2" after --gain becomes "--gain is given 2 times: give it once".
        if (o != nullptr && text.find(" required but received ") != std::string::npos)
            return name + " is given " + text.substr(text.rfind(' ') + 1) + " times: give it once";
        // 8 is the length of " missing" with its space; the size test keeps the subtraction from
        // wrapping on a shorter text.
        if (o != nullptr && text.size() > 8 && text.compare(text.size() - 8, 8, " missing") == 0)
            return name + ": give " + (ValueName(*o).empty() ? "a value" : ValueName(*o)) +
                   " after it";
        return text;
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
        // "Could not convert: --jobs = x" becomes: --jobs: "x" is not a value it takes. The 3
        // below skips " = ".
        const std::string prefix = "Could not convert: ";
        if (text.rfind(prefix, 0) == 0) {
            const std::string rest = text.substr(prefix.size());
            const std::size_t eq = rest.find(" = ");
            if (eq != std::string::npos)
                return rest.substr(0, eq) + ": \"" + rest.substr(eq + 3) +
                       "\" is not a value it takes";
        }
    }
    // Validator failures end here unchanged: CLI11 puts the option's name before the words of
    // AtLeast or OneOf, which are already meant for the user.
    return text;
}

// Whether the WFDB header names `file` as one of its signal files; false when it cannot be read.
bool NamesSignalFile(const fs::path& header, const std::string& file) {
    std::error_code error;
    if (!fs::is_regular_file(header, error)) return false;
    try {
        for (const wfdb::SignalInfo& s : wfdb::ReadHeader(header.string()).signals)
            if (s.fileName == file) return true;
    } catch (const Error&) {
    }
    return false;
}

// A RECORD qelprint can point past: a folder (to batch) or a WFDB signal file (to its header).
// Throws InputError; returns when the reader is to tell what the file is.
void CheckRecordGiven(const std::string& record) {
    const fs::path path(record);
    std::error_code error;
    if (fs::is_directory(path, error))
        throw InputError(record + ": a folder; qelprint batch " + record +
                         " -o OUTDIR prints every recording in it");
    // A path that is no regular file is left to the reader, as a WFDB record may be given without
    // its .hea. A file that some reader recognises needs no hint either, so the checks below see
    // only unrecognised files.
    if (!fs::is_regular_file(path, error) || formats::ReaderOf(path) != nullptr) return;
    // For "100.dat" this looks at "100.hea" beside it, and names that header only if it lists
    // "100.dat" among its signal files.
    const fs::path header = fs::path(path).replace_extension(".hea");
    if (NamesSignalFile(header, path.filename().string()))
        throw InputError(record + ": a signal file of the WFDB record " + header.string() +
                         "; give that header");
    const std::string ending = AsciiLower(path.extension().string());
    if (ending == ".dat" || ending == ".mat")
        throw InputError(record +
                         ": a WFDB signal file, read through its record's header; give the "
                         ".hea file that names it");
}

// Looks at the command's own options, the positional RECORD included, not at those of its
// subcommands.
bool AnyOptionUsed(const CLI::App& app) {
    for (const CLI::Option* o : app.get_options())
        if (o->count() > 0) return true;
    return false;
}

}  // namespace

// Makes one report and delivers it. What was delivered is told on `out`, notes and warnings on
// `notes`; failures are thrown to the caller. `options` is taken by value because it is moved into
// PrepareReport and changed again before printing.
void RenderReport(const Recording& recorded, const PatientTexts& patient, ReportOptions options,
                  const Destination& to, std::ostream& out, std::ostream& notes) {
    // Comes first, so that a conflict over the patient is raised before any work is done or any
    // file is made.
    if (to.kind == Destination::kFile && to.dicom)
        CheckDicomPatient(recorded, patient.fields, to.file, to.printedPatientWins);
    PreparedReport prepared = PrepareReport(recorded, patient, std::move(options));
    for (const ReportNote& n : prepared.notes)
        notes << "qelprint: " << (n.warning ? "warning: " : "note: ") << n.text << "\n";
    const Recording& rec = prepared.rec;
    // The argument was moved from above, so it must be filled again from the prepared report
    // before filterNote and `print` use it.
    options = prepared.options;
    const std::string filterNote = " (filter " + Describe(options.filter) + ")";

    // Makes the report for the print model and output mode, sent where the call says. What did
    // not fit is told once the report is delivered: a failure stays one clear line.
    std::vector<std::string> unfitted;
    // Works on the captured `options` and `unfitted`, so a call leaves its print model, output
    // mode and warnings behind in them. Each destination below calls it once.
    const auto print = [&](int printModel, int outputMode, const PrintDestination& where) {
        options.printModel = printModel;
        options.outputMode = outputMode;
        HostReport report(prepared.printed, prepared.window, prepared.m, patient, options);
        const std::vector<std::string> paths = PrintReport(report, rec, where);
        std::vector<fs::path> written(paths.begin(), paths.end());
        unfitted = report.warnings;
        return written;
    };
    switch (to.kind) {
        case Destination::kFile: {
            // The report is made in a folder of its own and moved to its place only when complete,
            // so a failure while making it does not touch the user's file. The files must be moved
            // out before this scope ends, as Keep is not called here.
            PrivateFolder folder(TemporaryRoot(), "qelprint-");
            const std::vector<fs::path> written =
                print(to.type.printModel, 0, {PatternIn(folder.path(), to.type), std::nullopt});
            if (to.dicom) {
                // The wrapping takes exactly one PDF; this test also guards written[0] below
                // against an empty list.
                if (written.size() != 1)
                    throw OutputError("the library wrote no single PDF to file as DICOM");
                const fs::path dcm = folder.path() / "report.dcm";
                formats::WriteEncapsulatedPdf(
                    formats::ReadRecordingFile(written[0].string(), "report"), rec, patient.fields,
                    dcm);
                MoveFile(dcm, to.file);
                out << "qelprint: wrote " << fs::absolute(to.file).lexically_normal().string()
                    << "\n";
                break;
            }
            // PlaceOutput returns the final paths, which can be several: png and svg have one file
            // per page.
            for (const fs::path& p : PlaceOutput(written, to.file, to.type))
                out << "qelprint: wrote " << fs::absolute(p).lexically_normal().string()
                    << filterNote << "\n";
            break;
        }
        case Destination::kPrinter: {
            // An empty destination means --print had no value; it is passed on as no printer at
            // all, not as a printer with an empty name.
            std::optional<std::string> printer;
            if (!to.printer.empty()) printer = to.printer;
            print(0, 0, {std::string(), printer});
            out << "qelprint: sent the report of " << rec.name << " to "
                << (to.printer.empty() ? std::string("the default printer")
                                       : "the printer " + to.printer)
                << filterNote << "\n";
            break;
        }
        case Destination::kPreview: {
            // Without a configured viewer the desktop's default application shows the file.
            std::optional<ScopedEnvironment> viewer;
            if (ConfiguredPreviewCommand().empty()) {
                if (FindProgram("xdg-open")) {
                    notes << "qelprint: note: no preview command is configured (PreviewCommand "
                             "in qelsorvel.ini or QELPRT_PREVIEWCOMMAND); opening the preview "
                             "with xdg-open\n";
                    // `viewer` is declared outside the if so that it still lives when `print` runs
                    // below; an object local to this block would be gone by then.
                    viewer.emplace("QELPRT_PREVIEWCOMMAND", "xdg-open");
                } else {
                    notes << "qelprint: note: no preview command is configured (PreviewCommand "
                             "in qelsorvel.ini or QELPRT_PREVIEWCOMMAND) and xdg-open is not "
                             "installed: the preview is only written\n";
                }
            }
            // The previewer opens the file after qelprint has ended, so it stays.
            PrivateFolder folder(PreviewCacheFolder(), "preview-");
            const std::vector<fs::path> files = print(
                to.type.printModel, 1, {PatternIn(folder.path(), to.type, rec.name), std::nullopt});
            // Called only after `print` has returned, so the folder of a preview that failed is
            // not kept.
            folder.Keep();
            for (const fs::path& p : files) out << "qelprint: preview " << p.string() << "\n";
            break;
        }
    }
    // Reached only when delivery succeeded, since a throw in the switch leaves the function first.
    for (const std::string& w : unfitted)
        notes << "qelprint: warning: " << rec.source << ": " << w << "\n";
}

int Main(int argc, char** argv) {
    // Done before anything else, so that the handling is in place before the first temporary
    // folder is made.
    RemoveRegisteredPathsOnSignal();
    CLI::App app{
        "qelprint: prints the ECG report of a recording (WFDB, DICOM, SCP-ECG, EDF, MUSE XML, "
        "Philips XML or HL7 aECG) through the qelprt library.",
        "qelprint"};
    auto help = std::make_shared<HelpFormatter>();
    // Has to be set before add_subcommand: a CLI11 subcommand copies its parent's formatter when
    // it is created. The same holds for the help flag below.
    app.formatter(help);  // the subcommands share it
    help->SetUsage(
        &app,
        "Usage:\n"
        "  qelprint RECORD [-p patient.json] [--set FIELD=VALUE]... (-o FILE | "
        "--print[=DEST] | --preview [TYPE]) [report options]\n"
        "  qelprint demo [-o FILE | --print[=DEST] | --preview [TYPE]] [report options]\n"
        "  qelprint batch DIR... -o OUTDIR [-j N] [--type TYPE] [report options]\n"
        "  qelprint --version\n");
    app.footer(std::string("\n") + FieldNames() + "\n" + kExitCodes);
    app.set_help_flag("-h,--help",
                      "Print the options of the command, the patient fields and the exit codes");
    app.set_version_flag("--version", VersionText,
                         "Print the versions of qelprint, of the qelprt headers it was built with "
                         "and of the library it runs with");
    // Zero must be allowed for "qelprint RECORD", which has no subcommand; more than one is
    // refused.
    app.require_subcommand(0, 1);

    std::string record;
    ReportFlags recordFlags;
    DestinationFlags recordTo;
    // Not marked as required, because demo and batch run without it. Main tests for an empty
    // `record` itself once it knows which command was given.
    app.add_option("RECORD", record,
                   "The recording, told apart by its content: a WFDB header (.hea may be left "
                   "out; not its .dat or .mat), a DICOM ECG waveform, an SCP-ECG, EDF, MUSE XML, "
                   "Philips XML or HL7 aECG file")
        ->type_name("");
    AddDestinationFlags(
        app, recordTo,
        "Write the report to FILE; its ending picks the type: .pdf, .png (one file "
        "per page, FILE-001.png ...), .svg (the same), .jsonl (trace), .dcm (the PDF "
        "as a DICOM Encapsulated PDF, in the study of a DICOM recording)",
        " (write --print=DESTINATION before the record)");
    app.add_flag("--printed-patient-wins", recordTo.printedPatientWins,
                 "With -o FILE.dcm of a DICOM recording whose patient or exam the patient file or "
                 "--set changes: file the report under the printed patient in a new study "
                 "(without it, refused)");
    AddReportFlags(app, recordFlags, true);

    CLI::App* demo = app.add_subcommand(
        "demo", "Print a built-in synthetic recording of a demo patient (default -o report.pdf)");
    help->SetUsage(demo,
                   "Usage: qelprint demo [-o FILE | --print[=DEST] | --preview [TYPE]] [report "
                   "options]\n");
    demo->footer(std::string("\n") + FieldNames() + "\n" + kExitCodes);
    ReportFlags demoFlags;
    DestinationFlags demoTo;
    AddDestinationFlags(*demo, demoTo,
                        "Write the report to FILE (default report.pdf); its ending picks the type: "
                        ".pdf, .png, .svg, .jsonl or .dcm",
                        "");
    // The demo takes the same report options but no --start.
    AddReportFlags(*demo, demoFlags, false);

    CLI::App* batch = app.add_subcommand(
        "batch",
        "Print every recording under the folders (WFDB by its .hea, the other formats by their "
        "content) into OUTDIR, -j N at a time (default: the number of cores)");
    help->SetUsage(
        batch, "Usage: qelprint batch DIR... -o OUTDIR [-j N] [--type TYPE] [report options]\n");
    batch->footer(std::string("\n") + FieldNames() + "\n" + kExitCodes);
    std::vector<std::string> inputs;
    std::string outDir, type = "pdf";
    // hardware_concurrency may return 0 when the number is not known; at least one job is needed.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    ReportFlags batchFlags;
    batch->add_option("DIR", inputs, "Folders (searched with their subfolders) or recording files")
        ->required()
        ->type_name("");
    batch->add_option("-o,--output", outDir, "Folder for the reports: OUTDIR/<record>.<type>")
        ->required()
        ->type_name("OUTDIR");
    batch
        ->add_option("-j,--jobs", jobs, "Records rendered at a time (default: the number of cores)")
        ->check(AtLeast(1, "N >= 1", true))
        ->type_name("N");
    // The words allowed here must all be known to OutputTypeNamed, as its result is used further
    // down without a test. A type of dcm is not offered.
    batch->add_option("--type", type, "pdf, png, svg or jsonl")
        ->check(OneOf({"pdf", "png", "svg", "jsonl"}))
        ->type_name("TYPE")
        ->capture_default_str();
    AddReportFlags(*batch, batchFlags, true);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with exit code 0; app.exit prints the text
        // asked for.
        if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitUsage;  // --help
        std::cerr << "qelprint: error: " << ParseErrorText(e, app, argc, argv) << "\nRun "
                  << CommandName(CommandOf(app)) << " --help for the options.\n";
        return kExitUsage;
    }

    try {
        if (demo->parsed() || batch->parsed()) {
            // In "qelprint --gain 20 batch DIR -o OUT" the parser gives --gain to the main
            // command, whose flags batch does not read. Without this test the gain would be
            // dropped silently.
            if (!record.empty() || AnyOptionUsed(app))
                throw UsageError(std::string("options before \"") +
                                 (demo->parsed() ? "demo" : "batch") +
                                 "\" are not its options; put them after it");
        }
        if (demo->parsed()) {
            const Destination to = ResolveDestination(demoTo, "report.pdf");
            RenderReport(MakeSyntheticRecording(), PatientOf(demoFlags, DemoPatient()),
                         OptionsOf(demoFlags), to, std::cout, std::cerr);
            return kExitOk;
        }
        if (batch->parsed()) {
            BatchOptions b;
            for (const std::string& in : inputs) b.inputs.emplace_back(in);
            b.outDir = outDir;
            b.jobs = jobs;
            b.type = *OutputTypeNamed(type);
            b.filter = Describe(OptionsOf(batchFlags).filter);
            // Checked once here, not per record: a bad patient file or --set stops the batch.
            const ReportOptions options = OptionsOf(batchFlags);
            const PatientTexts given = PatientOf(batchFlags, {});
            // `given` starts from an empty patient, so it holds only what the patient file and
            // --set supply. Going through the table keeps the names in its order.
            for (const MeasureField& f : MeasureFields())
                if (given.measureSources.count(std::string(f.name)))
                    b.givenMeasures.emplace_back(f.name);
            // Captures by reference: `options`, `batchFlags` and `b` must stay alive until
            // RunBatch returns, which they do as locals of this block. It runs in forked workers,
            // so what it changes in memory does not reach this process.
            b.render = [&options, &batchFlags, &b](const BatchItem& item, std::ostream& notes) {
                std::ostringstream wrote;  // the single command's lines; the batch sums up
                // Filled by position, so a change in the order of Destination's fields has to be
                // followed here.
                const Destination to{Destination::kFile, item.output, {}, b.type};
                const Recording rec =
                    formats::ReadRecording(item.header.string(), PrintedSpan(options));
                // The patient texts are built anew for each record because they start from that
                // recording's own patient, over which the patient file and --set are laid.
                RenderReport(
                    rec, WithRecordedPatient(PatientOf(batchFlags, RecordingsPatient(rec)), rec),
                    options, to, wrote, notes);
            };
            return RunBatch(b, std::cout);
        }
        if (record.empty()) {
            // In "qelprint --print a.hea -p p.json" the optional value took a.hea as the printer,
            // so the message names the word it took and not just a missing RECORD.
            if (recordTo.printOption->count() > 0 && !recordTo.printer.empty())
                throw UsageError(
                    "no RECORD given (--print took \"" + recordTo.printer +
                    "\" as its destination: put the record first or write --print=DESTINATION)");
            throw UsageError("no RECORD given; see qelprint --help");
        }
        // Destination and options are settled before the recording is read, so a mistake in them
        // is told without waiting for a large file.
        const Destination to = ResolveDestination(recordTo, nullptr);
        const ReportOptions options = OptionsOf(recordFlags);
        // Runs before the reader so that a folder or a signal file gets advice on what to give
        // instead.
        CheckRecordGiven(record);
        const Recording rec = formats::ReadRecording(record, PrintedSpan(options));
        RenderReport(rec, WithRecordedPatient(PatientOf(recordFlags, RecordingsPatient(rec)), rec),
                     options, to, std::cout, std::cerr);
        return kExitOk;
    } catch (...) {
        // The one place where a thrown failure, of any type, is printed and becomes an exit code;
        // it serves the plain command, the demo and the setup of a batch.
        return ReportFailure(std::current_exception(), std::cerr);
    }
}

}  // namespace qelprint
