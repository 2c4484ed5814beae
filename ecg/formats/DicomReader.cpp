/*
 * Reads a DICOM ECG object into a Recording, loading only the samples that a time span needs.
 * LoadedDataset first scans the raw bytes for the transfer syntax and the nesting depth, inflates
 * a deflated dataset into a temporary file, and only then lets DCMTK parse it and checks the
 * element lengths. ReadDicomFile then fills one Recording through ReadWaveform, ReadPatient and
 * ReadMeasurements. Long values stay on disk until they are asked for, so the LoadedDataset must
 * outlive every use of its dataset. Unusable input ends in an InputError that starts with the
 * path.
 */
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfcache.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/Ascii.h"
#include "core/Descriptor.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/Dicom.h"
#include "formats/LeadSamples.h"
#include "formats/Readers.h"
#include "formats/RecordedMeasures.h"
#include "formats/ScpEcg.h"
#include "formats/TextCharset.h"

namespace qelecg::formats {
namespace {

// DCMTK reports what it finds through its return codes; its own log would only repeat it.
// Values longer than this stay in the file until they are used, so that no length field makes
// DCMTK allocate more than the file holds: every element's length is checked against the file
// before any value is used, and of the waveform only the span is read.
constexpr Uint32 kLoadedAtOnce = 4096;

// DCMTK's parser recurses once a sequence level; an ECG nests three or four.
constexpr std::size_t kMostNestedSequences = 32;

// A deflated dataset inflates to at most this many times its file (ECG samples compress to a
// half or a third), and never beyond kMostInflatedBytes.
constexpr std::int64_t kMostInflation = 64;
// The absolute cap of 1 GiB takes over from the factor of 64 once the file is larger than 16 MiB.
constexpr std::int64_t kMostInflatedBytes = std::int64_t{1} << 30;

// Only this syntax takes the path through Inflate; once inflated, its dataset is read as Explicit
// VR Little Endian.
constexpr const char* kDeflatedSyntax = "1.2.840.10008.1.2.1.99";

// Walks the parsed tree, descending into sequences, and compares each leaf's stated length with
// the size of the data it came from. It must run before values are used, because a value left on
// disk is allocated by its stated length when it is first fetched.
void CheckLengths(DcmDataset& ds, std::uintmax_t fileSize, const std::string& path) {
    DcmStack stack;
    while (ds.nextObject(stack, OFTrue).good()) {
        DcmObject* object = stack.top();
        if (!object->isLeaf()) continue;  // sequences and items: their elements are checked
        if (object->getLength() > fileSize)
            throw InputError(path + ": the element " + object->getTag().toString().c_str() +
                             " says it holds " + std::to_string(object->getLength()) +
                             " bytes; the file holds " + std::to_string(fileSize));
    }
}

// How a dataset's elements are encoded.
struct Encoding {
    // The defaults are Explicit VR Little Endian.
    bool explicitVr = true;
    bool bigEndian = false;
};

// Assembles up to four bytes into a number whatever the byte order of the machine. The bytes 01 02
// give 0x0201 as little endian and 0x0102 as big endian.
std::uint32_t Unsigned(const unsigned char* p, int bytes, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t{p[bigEndian ? bytes - 1 - i : i]} << (8 * i);
    return v;
}

// A file's bytes by offset, through a window, for reading element headers one after another.
class HeaderBytes {
public:
    // Keeps a reference to the file, which therefore has to outlive this object.
    explicit HeaderBytes(const InputFile& file) : file_(file) {}

    // `n` bytes from `at` into `out`; false past the file's end.
    bool Read(std::int64_t at, std::size_t n, unsigned char* out) {
        // Compares n with what is left after `at`, instead of adding the two, so a huge offset
        // taken from a broken length cannot overflow the test.
        if (at < 0 || static_cast<std::int64_t>(n) > file_.size() - at) return false;
        // The window is loaded anew, starting at `at`, whenever the wanted bytes are not wholly
        // inside it. A header that straddles the window's end is therefore read in one piece, and
        // a jump over a long value costs one file read.
        if (at < start_ ||
            at + static_cast<std::int64_t>(n) > start_ + std::int64_t(window_.size())) {
            const auto length =
                static_cast<std::size_t>(std::min<std::int64_t>(kWindow, file_.size() - at));
            if (!file_.ReadAt(at, length, window_)) return false;
            start_ = at;
        }
        std::memcpy(out, window_.data() + (at - start_), n);
        return true;
    }

private:
    // No request may be longer than this window; the callers here ask for at most 8 bytes.
    static constexpr std::int64_t kWindow = 64 * 1024;
    const InputFile& file_;
    std::string window_;
    // The file offset of the first byte in window_.
    std::int64_t start_ = 0;
};

// What the file meta information (group 0002, after the preamble) says of the dataset.
struct Meta {
    std::string transferSyntax;
    std::int64_t datasetStart = 0;
};

// Steps from element to element while the group is 0002, without relying on the group length
// element. The first header is at 132; with a 4-byte value behind its 8-byte header the next one
// is at 144. The offset where the walk ends becomes datasetStart. A truncated element also ends
// the walk, and the result then stands or falls with whether the transfer syntax had been found by
// then.
Meta ReadMeta(const InputFile& file, const std::string& path) {
    HeaderBytes in(file);
    unsigned char h[12];
    if (!in.Read(128, 4, h) || std::memcmp(h, "DICM", 4) != 0)
        throw InputError(path + ": no DICOM file (no \"DICM\" after the 128-byte preamble)");
    Meta meta;
    std::int64_t at = 132;
    while (in.Read(at, 8, h) && Unsigned(h, 2, false) == 0x0002) {
        // In Explicit VR the two letters of the VR follow the 4-byte tag; letters that form no
        // standard VR show that the header is encoded differently.
        const char name[3] = {char(h[4]), char(h[5]), 0};
        const DcmVR vr(name);
        if (!vr.isStandard() || vr.getEVR() == EVR_SQ)
            throw InputError(path +
                             ": the file meta information (group 0002) is not in "
                             "Explicit VR Little Endian");
        std::uint32_t length = Unsigned(h + 6, 2, false);
        std::int64_t value = at + 8;
        // VRs with extended length have two reserved bytes and then a 4-byte length, so their
        // header is 12 bytes long and not 8.
        if (vr.usesExtendedLengthEncoding()) {
            if (!in.Read(at + 8, 4, h + 8)) break;
            length = Unsigned(h + 8, 4, false);
            value = at + 12;
        }
        if (length == DCM_UndefinedLength || value + length > file.size()) break;
        // Element (0002,0010) is the TransferSyntaxUID. A UID has at most 64 characters, so a
        // longer value is skipped and nothing large is read for it.
        if (Unsigned(h + 2, 2, false) == 0x0010 && length <= 64) {
            std::string uid;
            if (!file.ReadAt(value, length, uid)) break;
            // Going through c_str() cuts the value at the NUL that pads a UID of odd length; the
            // comparisons in EncodingOf need the bare text.
            meta.transferSyntax = std::string(TrimText(std::string_view(uid.c_str())));
        }
        at = value + length;
    }
    if (meta.transferSyntax.empty())
        throw InputError(path + ": the file meta information names no TransferSyntaxUID");
    meta.datasetStart = at;
    return meta;
}

// The dataset's encoding of a transfer syntax DCMTK reads without a codec.
Encoding EncodingOf(const Meta& meta, const std::string& path) {
    if (meta.transferSyntax == UID_LittleEndianImplicitTransferSyntax) return {false, false};
    if (meta.transferSyntax == UID_LittleEndianExplicitTransferSyntax ||
        meta.transferSyntax == kDeflatedSyntax)
        return {true, false};
    if (meta.transferSyntax == UID_BigEndianExplicitTransferSyntax) return {true, true};
    throw InputError(path + ": the transfer syntax " + meta.transferSyntax +
                     " is not read by qelprint (Implicit or Explicit VR Little Endian, Explicit "
                     "VR Big Endian, Deflated Explicit VR Little Endian)");
}

// Refuses a dataset that nests sequences deeper than kMostNestedSequences, before DCMTK parses it.
// The scan reads tags, VRs and lengths as DCMTK does and skips the values; where DCMTK would
// stop at a broken structure, so does the scan. A value of implicit VR that begins with an item
// may be a sequence the private dictionary knows: it is followed as one while it reads as one.
void CheckNesting(const InputFile& file, std::int64_t at, Encoding top, const std::string& path) {
    // One sequence or item that the scan is currently inside; the vector `open` holds them from
    // the outermost to the innermost.
    struct Open {
        bool sequence;   // else an item
        bool fragments;  // the items of encapsulated pixel data, which hold no elements
        // Set when only the first four bytes of an implicit VR value suggested a sequence, so
        // unguess() may drop it again.
        bool guessed;
        std::int64_t end;  // -1: ends at its delimiter
        Encoding encoding;
    };
    HeaderBytes in(file);
    std::vector<Open> open;
    // The number of entries in `open` that are sequences. Items are not counted, so the limit
    // applies to sequence levels alone; push and pop keep the number in step.
    std::size_t sequences = 0;
    const auto pop = [&] {
        if (open.back().sequence) --sequences;
        open.pop_back();
    };
    const auto push = [&](const Open& o) {
        open.push_back(o);
        if (o.sequence && ++sequences > kMostNestedSequences)
            throw InputError(path + ": sequences nest more than " +
                             std::to_string(kMostNestedSequences) +
                             " deep (an ECG nests three or four); refused before it is parsed");
    };
    // Where a guessed sequence does not read as one: on after its value, as DCMTK goes, and
    // never back, so that the scan ends within the file's size.
    const auto unguess = [&] {
        // Looks for the innermost guessed sequence; k is its position plus one, and 0 means that
        // the scan is inside no guess.
        std::size_t k = open.size();
        while (k > 0 && !open[k - 1].guessed) --k;
        if (k == 0) return false;
        // The guess and everything opened within it are dropped, and the scan goes on behind the
        // guessed value, or at the present position if that is already further on.
        at = std::max(at, open[k - 1].end);
        while (open.size() >= k) pop();
        return true;
    };
    // Each turn first closes the containers whose stated end has been reached, then reads one
    // header. Containers of undefined length have an end of -1 and are closed by their delimiter
    // instead.
    for (;;) {
        while (!open.empty() && open.back().end >= 0 && at >= open.back().end) pop();
        // The innermost container decides the encoding, since a sequence of unknown VR may be
        // implicit inside an explicit dataset.
        const Encoding e = open.empty() ? top : open.back().encoding;
        unsigned char h[12];
        // No further header fits before the end of the file. Inside a guess that speaks against
        // the guess; otherwise the scan is finished.
        if (!in.Read(at, 8, h)) {
            if (unguess()) continue;
            return;
        }
        const DcmTag tag(static_cast<Uint16>(Unsigned(h, 2, e.bigEndian)),
                         static_cast<Uint16>(Unsigned(h + 2, 2, e.bigEndian)));
        // Directly inside a sequence only items and the sequence delimiter may come. Their headers
        // are a tag and a 4-byte length without a VR, in explicit encoding too.
        if (!open.empty() && open.back().sequence) {
            const std::uint32_t length = Unsigned(h + 4, 4, e.bigEndian);
            at += 8;
            // A fragment of encapsulated pixel data is raw bytes, so it is stepped over and not
            // opened as an item holding elements.
            if (tag == DCM_Item && open.back().fragments) {
                if (length == DCM_UndefinedLength) return;
                at += length;
            } else if (tag == DCM_Item) {
                // An item of undefined length is closed by its delimiter, one of stated length by
                // its end offset; both inherit the encoding of the sequence.
                push({false, false, false, length == DCM_UndefinedLength ? -1 : at + length, e});
            } else if (tag == DCM_SequenceDelimitationItem) {
                pop();
            } else if (!unguess()) {
                return;  // DCMTK stops here too
            }
            continue;
        }
        if (tag.getEVR() == EVR_na) {  // items and delimiters have no VR
            at += 8;
            // The delimiter closes the open item; at the top level there is nothing to close, and
            // it is merely skipped.
            if (tag == DCM_ItemDelimitationItem && !open.empty()) pop();
            continue;
        }
        // In implicit encoding the header carries no VR, so the one DCMTK's dictionary gives for
        // the tag is used; explicit encoding replaces it below with the VR that was read.
        DcmEVR vr = tag.getEVR();
        std::uint32_t length = 0;
        if (e.explicitVr) {
            const char name[3] = {char(h[4]), char(h[5]), 0};
            const DcmVR read(name);
            vr = read.getEVR();
            if (read.usesExtendedLengthEncoding()) {
                if (!in.Read(at + 8, 4, h + 8)) return;
                length = Unsigned(h + 8, 4, e.bigEndian);
                at += 12;
            } else {
                length = Unsigned(h + 6, 2, e.bigEndian);
                at += 8;
            }
        } else {
            length = Unsigned(h + 4, 4, e.bigEndian);
            at += 8;
        }
        // An undefined length is followed as a sequence up to its delimiter. For PixelData the
        // items are marked as fragments.
        if (length == DCM_UndefinedLength) {
            // An undefined length of no known VR is a sequence in Implicit VR Little Endian.
            const bool unknown = vr == EVR_UN || vr == EVR_UNKNOWN || vr == EVR_UNKNOWN2B;
            push({true, tag == DCM_PixelData, false, -1, unknown ? Encoding{false, false} : e});
            continue;
        }
        if (vr == EVR_SQ) {
            push({true, false, false, at + length, e});
            continue;
        }
        // The four bytes are read as a tag in the dataset's byte order. Eight bytes is the least a
        // value needs to hold one item header, so shorter values are skipped without a look.
        unsigned char first[4];
        if (!e.explicitVr && length >= 8 && in.Read(at, 4, first) &&
            DcmTagKey(static_cast<Uint16>(Unsigned(first, 2, e.bigEndian)),
                      static_cast<Uint16>(Unsigned(first + 2, 2, e.bigEndian))) == DCM_Item) {
            push({true, false, true, at + length, e});
            continue;
        }
        // A value that runs past the end of the file disproves a guess if there is one; otherwise
        // the scan stops here, leaving the error to DCMTK and CheckLengths.
        if (at + std::int64_t{length} > file.size()) {
            if (unguess()) continue;
            return;
        }
        at += length;
    }
}

// An unnamed temporary file, gone with its descriptor, that DCMTK opens through /proc.
class ScratchFile {
public:
    // folder_ must be declared before file_: Make writes the folder into it while file_ is being
    // initialised, and the message below needs it.
    explicit ScratchFile(const std::string& path) : file_(Make(folder_)) {
        if (file_.get() < 0)
            throw InputError(path + ": no temporary file to inflate the dataset into in " +
                             folder_ + ": " + std::strerror(errno));
        // The file has no name in its folder any more, so code that wants a path has to open it
        // through the descriptor's entry in /proc. The name is valid only while file_ is open.
        name_ = "/proc/self/fd/" + std::to_string(file_.get());
    }
    int get() const { return file_.get(); }
    const std::string& name() const { return name_; }

private:
    // In TMPDIR, else /tmp.
    static int Make(std::string& folder) {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec).string();
        // A TMPDIR that does not exist or is no folder makes temp_directory_path fail, and /tmp is
        // used instead.
        if (ec) folder = "/tmp";
        std::string pattern = folder + "/qelprint-inflated-XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        // Unlinking at once means that no file is left behind, even if the process is killed; the
        // data lives on as long as the descriptor.
        if (fd >= 0) ::unlink(pattern.c_str());
        return fd;
    }
    std::string folder_;
    Descriptor file_;
    std::string name_;
};

// Inflates the deflated dataset of the file, from `at`, into `out`; refuses one that inflates
// beyond kMostInflation times the file before all of it is inflated.
void Inflate(const InputFile& file, std::int64_t at, const ScratchFile& out,
             const std::string& path) {
    // A file of 100 KiB may inflate to 6.25 MiB; from 16 MiB upwards the limit stays at 1 GiB.
    const std::int64_t most = std::min(kMostInflatedBytes, kMostInflation * file.size());
    z_stream z{};
    // Negative window bits select a raw deflate stream, without the zlib header and checksum,
    // which is how DICOM stores a deflated dataset.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    // Releases zlib's state on every way out, including the throws below.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
    std::string in;
    std::vector<unsigned char> buffer(256 * 1024);
    std::int64_t inflated = 0;
    // Alternates between feeding input and draining output until zlib reports the end of the
    // stream. Bytes of the file after that end are not looked at.
    for (bool wantsInput = true;;) {
        // More input is fetched only when zlib has used up the last piece and did not fill the
        // output buffer. Without the second condition, output still held inside zlib could be
        // mistaken for a stream that ends early.
        if (z.avail_in == 0 && wantsInput) {
            const std::int64_t left = file.size() - at;
            if (left <= 0) throw InputError(path + ": the deflated dataset ends early");
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 256 * 1024));
            if (!file.ReadAt(at, n, in)) throw InputError(path + ": cannot read the DICOM file");
            at += static_cast<std::int64_t>(n);
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could make no progress; the next turn supplies
        // input or finds that none is left.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw InputError(path + ": the deflated dataset cannot be inflated (" +
                             (z.msg ? std::string(z.msg) : "zlib error " + std::to_string(status)) +
                             ")");
        // A full output buffer may mean that more output is waiting, so the next call runs without
        // new input.
        wantsInput = z.avail_out != 0;
        const std::size_t got = buffer.size() - z.avail_out;
        inflated += static_cast<std::int64_t>(got);
        // Tested before the piece is written, so the temporary file never grows beyond the limit.
        if (inflated > most)
            throw InputError(path + ": the deflated dataset inflates to more than " +
                             std::to_string(most) + " bytes, " + std::to_string(kMostInflation) +
                             " times the file (no ECG compresses so far); refused");
        // write() may take only part of the buffer or be interrupted by a signal, so it is
        // repeated until the whole piece is out.
        for (std::size_t done = 0; done < got;) {
            const ssize_t n = ::write(out.get(), buffer.data() + done, got - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw InputError(path +
                                 ": cannot write the inflated dataset to a temporary file: " +
                                 std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
        if (status == Z_STREAM_END) return;
    }
}

// The dataset of a DICOM file as DCMTK reads it: a deflated one inflated first, and none that
// nests too deep.
class LoadedDataset {
public:
    // The order matters: the nesting scan has to pass before loadFile, whose parser recurses, and
    // the length check has to pass before any caller uses a value.
    explicit LoadedDataset(const std::string& path) {
        const InputFile input(path);
        if (input.problem() != FileProblem::kNone)
            throw InputError(path + ": " + Describe(input.problem(), "DICOM file"));
        const Meta meta = ReadMeta(input, path);
        const Encoding encoding = EncodingOf(meta, path);
        OFCondition read;
        if (meta.transferSyntax == kDeflatedSyntax) {
            scratch_.emplace(path);
            Inflate(input, meta.datasetStart, *scratch_, path);
            const InputFile inflated(scratch_->name());
            // The inflated file holds the bare dataset without preamble and meta information, so
            // the scan starts at 0.
            CheckNesting(inflated, 0, encoding, path);
            // For a deflated dataset the lengths are measured against the inflated size, since
            // they may rightly exceed that of the compressed file.
            size_ = static_cast<std::uintmax_t>(inflated.size());
            // There is no meta header to detect the encoding from, so the dataset is loaded
            // directly with its syntax stated.
            read = file_.getDataset()->loadFile(scratch_->name().c_str(), EXS_LittleEndianExplicit,
                                                EGL_noChange, kLoadedAtOnce);
        } else {
            CheckNesting(input, meta.datasetStart, encoding, path);
            size_ = static_cast<std::uintmax_t>(input.size());
            read = file_.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kLoadedAtOnce);
        }
        if (read.bad()) throw InputError(path + ": DICOM cannot be read: " + read.text());
        CheckLengths(*file_.getDataset(), size_, path);
    }
    DcmDataset& dataset() { return *file_.getDataset(); }

private:
    std::optional<ScratchFile> scratch_;  // outlives the dataset, whose values stay in it
    DcmFileFormat file_;
    std::uintmax_t size_ = 0;
};

// The static initialiser runs once per process, so later files do not configure the logger again.
void QuietDcmtk() {
    static const bool once = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        return true;
    }();
    (void)once;
}

// A missing element and an empty one both give an empty string. Several values come back as one
// text, joined by backslashes.
std::string Text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return {};
    return std::string(value.c_str(), value.length());
}

// NaN and infinity count as missing, so that callers can calculate with the result or fall back to
// a default.
std::optional<double> Number(DcmItem& item, const DcmTagKey& tag) {
    Float64 v = 0;
    if (item.findAndGetFloat64(tag, v).bad() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Of a code sequence's first item, its code meaning and code value.
std::pair<std::string, std::string> Code(DcmItem& item, const DcmTagKey& sequence) {
    // A missing or empty sequence gives two empty strings, which match no lead and no concept
    // name.
    DcmItem* code = nullptr;
    if (item.findAndGetSequenceItem(sequence, code, 0).bad() || code == nullptr) return {};
    return {Text(*code, DCM_CodeMeaning), Text(*code, DCM_CodeValue)};
}

// "Lead I (Einthoven)", "Lead aVR", "5.6.3-9-61" (SCP-ECG's lead code), "MDC_ECG_LEAD_V1".
std::optional<int> LeadOfSource(const std::pair<std::string, std::string>& source) {
    const auto& [meaning, value] = source;
    constexpr std::string_view kScpCode = "5.6.3-9-";
    if (value.rfind(kScpCode, 0) == 0) {
        const std::string number = value.substr(kScpCode.size());
        // At most three digits are accepted, which keeps stoi in range. A number that LeadOfCode
        // does not know falls through to the name.
        if (!number.empty() && number.size() < 4 &&
            number.find_first_not_of("0123456789") == std::string::npos)
            if (auto lead = scp::LeadOfCode(std::stoi(number))) return lead;
    }
    std::string_view name = meaning;
    if (const std::size_t paren = name.find(" ("); paren != std::string_view::npos)
        name = name.substr(0, paren);
    for (std::string_view prefix : {"lead ", "mdc_ecg_lead_"})
        if (AsciiLower(name.substr(0, prefix.size())) == prefix) name.remove_prefix(prefix.size());
    if (auto lead = LeadIndex(name)) return lead;
    constexpr std::string_view kMdc = "MDC_ECG_LEAD_";
    if (value.rfind(kMdc, 0) == 0) return LeadIndex(std::string_view(value).substr(kMdc.size()));
    return std::nullopt;
}

// The code value is tried before the meaning, so a written-out unit counts only when the code says
// nothing usable.
std::optional<double> MicrovoltsOfUnits(const std::pair<std::string, std::string>& units) {
    if (auto v = MicrovoltsPerUnit(units.second)) return v;  // UCUM code: uV, mV
    return MicrovoltsPerUnit(units.first);                   // "microvolt"
}

// Takes the first eight characters and ignores the rest, so it serves a DA value as well as the
// longer date and time of AcquisitionDateTime.
std::string DicomDate(std::string_view d) {
    if (d.size() < 8 || d.substr(0, 8).find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" +
           std::string(d.substr(6, 2));
}

// Hours and minutes are required, seconds are optional and fractions are dropped: "140530.25"
// gives "14:05:30" and "1405" gives "14:05:00".
std::string DicomTime(std::string_view t) {
    if (t.size() < 4 || t.substr(0, 4).find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    const std::string seconds = t.size() >= 6 && std::isdigit(static_cast<unsigned char>(t[4])) &&
                                        std::isdigit(static_cast<unsigned char>(t[5]))
                                    ? std::string(t.substr(4, 2))
                                    : "00";
    return std::string(t.substr(0, 2)) + ":" + std::string(t.substr(2, 2)) + ":" + seconds;
}

void ReadPatient(DcmDataset& ds, const std::string& path, Recording& rec) {
    const std::string charsetValue = Text(ds, DCM_SpecificCharacterSet);
    // An absent character set arrives as an empty string, which IconvCharset takes as ASCII. An
    // unlisted one refuses the file even if none of its texts needs converting.
    const std::optional<const char*> charset = IconvCharset(charsetValue);
    if (!charset)
        throw InputError(path + ": SpecificCharacterSet \"" + charsetValue +
                         "\" is not read by qelprint (ISO_IR 100, ISO_IR 192, GB18030, GBK, ...)");
    const auto put = [&](const char* field, const DcmTagKey& tag, const char* keyword,
                         bool person) {
        std::string value = Text(ds, tag);
        if (person) value = PersonName(value);
        value = std::string(TrimText(value));
        // Attributes that are empty or blank leave their field unset.
        if (!value.empty())
            rec.patient[field] = CharsetToGbk(value, *charset, path + ": " + keyword);
    };
    put("PATIENT_NAME", DCM_PatientName, "PatientName", true);
    put("TREAD_ID", DCM_PatientID, "PatientID", false);
    put("HOSPITAL_NAME", DCM_InstitutionName, "InstitutionName", false);
    put("INHOSPITAL_ID", DCM_AdmissionID, "AdmissionID", false);
    put("BED_NO", DCM_CurrentPatientLocation, "CurrentPatientLocation", false);
    if (std::string birth = DicomDate(Text(ds, DCM_PatientBirthDate)); !birth.empty())
        rec.patient["BIRTHDAY"] = birth;
    const std::string sex = std::string(TrimText(Text(ds, DCM_PatientSex)));
    if (sex == "M") rec.patient["SEX"] = "\xC4\xD0";   // 男
    if (sex == "F") rec.patient["SEX"] = "\xC5\xAE";   // 女
    const std::string age = Text(ds, DCM_PatientAge);  // "042Y"
    // Only ages in years are taken: "042Y" becomes "42", while an age in months such as "006M"
    // leaves AGE unset.
    if (age.size() == 4 && age[3] == 'Y' &&
        age.substr(0, 3).find_first_not_of("0123456789") == std::string::npos)
        rec.patient["AGE"] = std::to_string(std::stoi(age.substr(0, 3)));

    const std::string acquired = Text(ds, DCM_AcquisitionDateTime);
    // AcquisitionDateTime wins when it has both a date and a time of day; otherwise StudyDate and
    // StudyTime are used, again only as a pair. If neither pair is complete, examTime stays empty.
    if (std::string d = DicomDate(acquired),
        t = DicomTime(acquired.size() > 8 ? acquired.substr(8) : "");
        !d.empty() && !t.empty())
        rec.examTime = d + " " + t;
    else if (std::string sd = DicomDate(Text(ds, DCM_StudyDate)),
             st = DicomTime(Text(ds, DCM_StudyTime));
             !sd.empty() && !st.empty())
        rec.examTime = sd + " " + st;

    // These values are kept as the file spells them, in its own character set, which is why
    // SpecificCharacterSet is stored with them. ChangedIdentity relies on StudyInstanceUID being
    // in this map.
    for (const char* keyword : kStudyKeywords) {
        DcmTagKey tag;
        // The global dictionary is locked for the lookup, and the key is copied out before the
        // lock is released, because the entry belongs to the dictionary.
        const DcmDictEntry* entry = dcmDataDict.rdlock().findEntry(keyword);
        if (entry) tag = entry->getKey();
        dcmDataDict.rdunlock();
        if (!entry) continue;
        if (std::string v = Text(ds, tag); !v.empty()) rec.dicomStudy[keyword] = v;
    }
}

// The items of a sequence in order (DCMTK finds an item by its number from the first one).
std::vector<DcmItem*> Items(DcmItem& parent, const DcmTagKey& sequence) {
    // A missing sequence gives an empty vector. The pointers belong to the dataset and are valid
    // only as long as it is.
    std::vector<DcmItem*> items;
    DcmSequenceOfItems* s = nullptr;
    if (parent.findAndGetSequence(sequence, s).bad() || s == nullptr) return items;
    for (DcmObject* o = s->nextInContainer(nullptr); o != nullptr; o = s->nextInContainer(o))
        items.push_back(static_cast<DcmItem*>(o));
    return items;
}

// Heart rate, intervals and axes of the annotation sequence, by their concept names.
void ReadMeasurements(DcmDataset& ds, const std::string& path, Recording& rec) {
    // Names are compared whole and in lower case, so "QT interval" cannot be taken for "QTc
    // interval". Two different names lead to HeartRate.
    static const std::pair<std::string_view, const char*> kNames[] = {
        {"heart rate", "HeartRate"},
        {"ventricular heart rate", "HeartRate"},
        {"pr interval", "PRInterval"},
        {"qrs duration", "QRSDuration"},
        {"qt interval", "QT"},
        {"qtc interval", "QTc"},
        {"p axis", "PAxis"},
        {"qrs axis", "QRSAxis"},
        {"t axis", "TAxis"}};
    std::optional<double> rr;
    bool heartRateGiven = false;
    for (DcmItem* item : Items(ds, DCM_WaveformAnnotationSequence)) {
        const std::optional<double> value = Number(*item, DCM_NumericValue);
        // Annotations without a number, such as plain text statements, are passed over before
        // their name is looked at.
        if (!value) continue;
        const std::string meaningText = Code(*item, DCM_ConceptNameCodeSequence).first;
        const std::string name = AsciiLower(meaningText);
        if (name == "rr interval") rr = *value;
        for (const auto& [meaning, key] : kNames)
            if (name == meaning) {
                heartRateGiven = heartRateGiven || std::string_view(key) == "HeartRate";
                StoreMeasure(rec, key, *value, path + ": the annotation \"" + meaningText + "\"");
            }
    }
    // The heart rate is derived only when no annotation gave one: an RR interval of 800 ms makes
    // 60000 / 800 = 75 beats a minute.
    if (!heartRateGiven && rr) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", *rr);
        StoreMeasure(rec, "HeartRate", 60000 / *rr,
                     path + ": 60000 / the annotation \"RR interval\" of " + shown + " ms");
    }
}

// The multiplex group to print: the first original one with leads, else the first with leads.
DcmItem* RhythmGroup(DcmDataset& ds, const std::string& path) {
    // The choice rests on WaveformOriginality alone, with the first group as the fallback. Whether
    // the chosen group has leads for the report is tested in ReadWaveform.
    const std::vector<DcmItem*> groups = Items(ds, DCM_WaveformSequence);
    for (DcmItem* group : groups)
        if (Text(*group, DCM_WaveformOriginality) == "ORIGINAL") return group;
    if (groups.empty()) throw InputError(path + ": the file holds no waveform (WaveformSequence)");
    return groups.front();
}

// The record's samples to load for the span: from the one before it to the one after it.
std::pair<std::size_t, std::size_t> SamplesOf(const TimeSpan& span, int rate, std::size_t samples) {
    const auto sample = [&](double v) {
        // Clamped while still a double, because converting a negative or too large double to
        // size_t is undefined.
        return v > 0 ? static_cast<std::size_t>(std::min(v, double(samples))) : std::size_t{0};
    };
    const std::size_t first = sample(std::floor(span.start * rate) - 1);
    const std::size_t end = sample(std::ceil((span.start + span.seconds) * rate) + 1);
    return {first, end > first ? end - first : 0};
}

// How a channel's digital values become µV.
struct ChannelScale {
    // The microvolts that one digital step stands for.
    double microvoltsPerUnit = 1;
    // The digital value that stands for 0 µV, not a voltage.
    double baseline = 0;
};

// "3 (\"Resp\"), 4 (\"Pleth\") and 12 more" of the channels named.
std::string ChannelList(const std::vector<std::string>& named, std::size_t count) {
    std::string list;
    for (std::size_t k = 0; k < named.size(); ++k)
        list += (k == 0 ? "" : k + 1 == count ? " and " : ", ") + named[k];
    if (count > named.size()) list += " and " + std::to_string(count - named.size()) + " more";
    return list;
}

// Validates the group's layout, maps channels to leads, then reads the span's samples and stores
// them lead by lead. The checks come first, so that the offsets computed further down stay inside
// WaveformData.
void ReadWaveform(DcmItem& group, const std::string& path, const TimeSpan& span, Recording& rec) {
    const std::string where = path + ": WaveformSequence";
    Uint16 channels = 0, bits = 0;
    Uint32 samples = 0;
    if (group.findAndGetUint16(DCM_NumberOfWaveformChannels, channels).bad() || channels == 0)
        throw InputError(where + ": no NumberOfWaveformChannels");
    if (group.findAndGetUint32(DCM_NumberOfWaveformSamples, samples).bad() || samples == 0)
        throw InputError(where + ": no NumberOfWaveformSamples");
    // The result is not tested because `bits` stays 0 when the element is missing, and the check
    // below refuses that.
    group.findAndGetUint16(DCM_WaveformBitsAllocated, bits);
    const std::string interpretation =
        std::string(TrimText(Text(group, DCM_WaveformSampleInterpretation)));
    if (bits != 16 || (interpretation != "SS" && interpretation != "US"))
        throw InputError(where + ": WaveformBitsAllocated " + std::to_string(bits) + " with " +
                         interpretation + " samples; qelprint reads 16-bit SS and US");
    const std::optional<double> rate = Number(group, DCM_SamplingFrequency);
    if (!rate) throw InputError(where + ": no SamplingFrequency");
    const int sampleRate = CheckedSampleRate(*rate, where + ": SamplingFrequency");
    DcmElement* data = nullptr;
    if (group.findAndGetElement(DCM_WaveformData, data).bad() || data == nullptr)
        throw InputError(where + ": no WaveformData");
    // The length is known without loading the value, which may still be on disk.
    const std::uint64_t words = data->getLength() / 2;
    // Dividing rounds down, so a last frame that is incomplete does not count as a sample.
    if (words / channels < samples)
        throw InputError(where + ": WaveformData holds " + std::to_string(words) + " values, " +
                         std::to_string(channels) + " channels x " + std::to_string(samples) +
                         " samples need " + std::to_string(std::uint64_t{channels} * samples));
    rec.sampleRate = sampleRate;
    // This is the length of the whole record, even though only the span's samples are loaded;
    // firstLoaded further down says where they begin.
    rec.sampleCount = samples;

    const std::vector<DcmItem*> definitions = Items(group, DCM_ChannelDefinitionSequence);
    // Extra definitions are tolerated, but each channel needs its own, since the loop below
    // indexes them by channel number.
    if (definitions.size() < channels)
        throw InputError(where + ": channel " + std::to_string(definitions.size() + 1) +
                         ": no ChannelDefinitionSequence item");
    // The lead of each channel, or -1 for a channel that is left out; `scales` in contrast is
    // indexed by lead.
    std::vector<int> leadOf(channels, -1);
    std::array<ChannelScale, kLeadCount> scales{};
    constexpr std::size_t kNamedChannels = 3;
    std::vector<std::string> others;
    std::size_t otherCount = 0;
    bool standard = false;
    for (Uint16 c = 0; c < channels; ++c) {
        DcmItem& channel = *definitions[c];
        const std::string which = where + ": channel " + std::to_string(c + 1);
        const auto source = Code(channel, DCM_ChannelSourceSequence);
        const std::optional<int> lead = LeadOfSource(source);
        if (!lead) {
            // Only the first three channels are kept by name, while all of them are counted, so
            // that the message stays short.
            if (others.size() < kNamedChannels)
                others.push_back(std::to_string(c + 1) + " (\"" + source.first + "\")");
            ++otherCount;
            continue;
        }
        // Two channels for one lead would run their samples together in the same buffer below.
        if (std::find(leadOf.begin(), leadOf.end(), *lead) != leadOf.end())
            throw InputError(which + ": lead " + std::string(kLeadNames[*lead]) +
                             " appears a second time");
        const std::optional<double> perUnit =
            MicrovoltsOfUnits(Code(channel, DCM_ChannelSensitivityUnitsSequence));
        if (!perUnit) throw InputError(which + ": ChannelSensitivityUnits are not a voltage");
        // A missing sensitivity or correction factor counts as 1 and a missing baseline as 0,
        // whereas units that are no voltage are an error.
        const double sensitivity = Number(channel, DCM_ChannelSensitivity).value_or(1.0);
        const double correction =
            Number(channel, DCM_ChannelSensitivityCorrectionFactor).value_or(1.0);
        const double baseline = Number(channel, DCM_ChannelBaseline).value_or(0.0);
        const double scale = sensitivity * correction;
        // The scale is a divisor in the next step and would otherwise flatten the lead to a
        // constant.
        if (scale == 0) throw InputError(which + ": ChannelSensitivity is 0");
        leadOf[c] = *lead;
        // The baseline is in the sensitivity's units: the value a sample of 0 stands for.
        scales[*lead] = {scale * *perUnit, -baseline / scale};
        standard = standard || *lead < kStandardLeads;
    }
    // Leads beyond the twelve are read as well, but a group that has nothing else is refused.
    if (!standard)
        throw InputError(where + ": none of its " + std::to_string(channels) +
                         " channels is one of the twelve standard leads I, II, III, aVR, aVL, "
                         "aVF, V1 to V6 the report needs (channel" +
                         (otherCount > 1 ? "s " : " ") + ChannelList(others, otherCount) +
                         (otherCount < channels ? ", and leads beyond V6" : "") + ")");
    if (otherCount == 1)
        rec.warnings.push_back(where + ": channel " + others.front() +
                               " is no lead of the report and is left out");
    else if (otherCount > 1)
        rec.warnings.push_back(where + ": " + std::to_string(otherCount) +
                               " channels are no leads of the report and are left out: " +
                               ChannelList(others, otherCount));

    const auto [first, count] = SamplesOf(span, rec.sampleRate, samples);
    rec.firstLoaded = first;
    if (count == 0) return;  // past the record's end: the window's check says so
    std::array<std::vector<std::int32_t>, kLeadCount> digital;
    for (int lead : leadOf)
        if (lead >= 0) digital[lead].reserve(count);
    // The span's frames in blocks, so that memory follows the leads and not the channels.
    const std::size_t framesAtOnce = std::max<std::size_t>(1, 64 * 1024 / channels);
    std::vector<Uint16> block;
    // Keeps the file open between the partial reads, so that each block does not open it again.
    DcmFileCache cache;
    for (std::size_t done = 0; done < count;) {
        const std::size_t frames = std::min(framesAtOnce, count - done);
        block.resize(frames * channels);
        const OFCondition read =
            data->getPartialValue(block.data(), static_cast<Uint32>((first + done) * channels * 2),
                                  static_cast<Uint32>(block.size() * 2), &cache);
        if (read.bad()) throw InputError(where + ": WaveformData cannot be read: " + read.text());
        for (std::size_t f = 0; f < frames; ++f)
            for (Uint16 c = 0; c < channels; ++c)
                if (leadOf[c] >= 0) {
                    // Channels are interleaved: the value of channel c in frame f lies at f *
                    // channels + c.
                    const Uint16 word = block[f * channels + c];
                    // The same 16 bits mean different numbers: 0xFFFF is -1 as SS and 65535 as US.
                    digital[leadOf[c]].push_back(interpretation == "SS" ? static_cast<Sint16>(word)
                                                                        : word);
                }
        done += frames;
    }
    std::vector<int> zeroLeads;
    bool stored = false;
    for (int lead = 0; lead < kLeadCount; ++lead) {
        // Leads without a channel have no samples and are skipped, so that they are not reported
        // as holding only zeros.
        if (digital[lead].empty()) continue;
        if (StoreLead(rec, lead, digital[lead], scales[lead].microvoltsPerUnit,
                      scales[lead].baseline, path))
            stored = true;
        else
            zeroLeads.push_back(lead);
    }
    // One lead that StoreLead accepts is enough; the others then only cause a warning.
    if (!stored)
        throw InputError(where +
                         ": every lead holds only zeros where it is printed; the record "
                         "holds no samples of the report's leads");
    WarnZeroLeads(rec, path, zeroLeads);
}

}  // namespace

std::optional<const char*> IconvCharset(std::string_view value) {
    // The whole trimmed value has to match, so a value that lists several character sets finds no
    // entry and is refused by the caller.
    const std::string_view v = TrimText(value);
    static const std::pair<std::string_view, const char*> kSets[] = {{"", "ASCII"},
                                                                     {"ISO_IR 6", "ASCII"},
                                                                     {"ISO_IR 100", "ISO-8859-1"},
                                                                     {"ISO_IR 101", "ISO-8859-2"},
                                                                     {"ISO_IR 109", "ISO-8859-3"},
                                                                     {"ISO_IR 110", "ISO-8859-4"},
                                                                     {"ISO_IR 144", "ISO-8859-5"},
                                                                     {"ISO_IR 127", "ISO-8859-6"},
                                                                     {"ISO_IR 126", "ISO-8859-7"},
                                                                     {"ISO_IR 138", "ISO-8859-8"},
                                                                     {"ISO_IR 148", "ISO-8859-9"},
                                                                     {"ISO_IR 203", "ISO-8859-15"},
                                                                     {"ISO_IR 166", "TIS-620"},
                                                                     {"ISO_IR 192", "UTF-8"},
                                                                     {"GB18030", "GB18030"},
                                                                     {"GBK", "GBK"}};
    for (const auto& [name, iconvName] : kSets)
        if (v == name) return iconvName;
    return std::nullopt;
}

// "A^B=C^D" gives "C D", and "A^B" alone gives "A B". A second group that is blank does not
// displace the first, and a third group is ignored.
std::string PersonName(std::string_view value) {
    std::string_view group = value.substr(0, value.find('='));
    if (const std::size_t eq = value.find('='); eq != std::string_view::npos) {
        // When no second '=' follows, find gives npos and the length becomes huge; substr then
        // simply takes the rest of the value.
        const std::string_view ideographic = value.substr(eq + 1, value.find('=', eq + 1) - eq - 1);
        if (!TrimText(ideographic).empty()) group = ideographic;
    }
    std::string name;
    for (std::string_view rest = group; !rest.empty();) {
        const std::size_t caret = rest.find('^');
        const std::string_view part = TrimText(rest.substr(0, caret));
        // Empty parts are dropped, so "A^^B" gives "A B" with a single blank.
        if (!part.empty()) name += (name.empty() ? "" : " ") + std::string(part);
        rest = caret == std::string_view::npos ? std::string_view() : rest.substr(caret + 1);
    }
    return name;
}

Recording ReadDicomFile(const std::string& path, const TimeSpan& span) {
    // Comes before the file is loaded, so that DCMTK's messages about this file are already
    // silenced.
    QuietDcmtk();
    LoadedDataset loaded(path);
    DcmDataset& ds = loaded.dataset();
    // The class is checked before anything is read from the waveform, so another kind of object is
    // refused by its class and not by a missing attribute.
    const std::string sopClass = std::string(TrimText(Text(ds, DCM_SOPClassUID)));
    if (sopClass != UID_TwelveLeadECGWaveformStorage && sopClass != UID_GeneralECGWaveformStorage)
        throw InputError(path + ": the SOP class " + sopClass +
                         " is no ECG waveform (12-Lead or General ECG Waveform Storage)");
    Recording rec;
    rec.format = "DICOM";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    // The waveform is read first, so a file without usable leads fails before its texts are
    // converted.
    ReadWaveform(*RhythmGroup(ds, path), path, span, rec);
    ReadPatient(ds, path, rec);
    ReadMeasurements(ds, path, rec);
    return rec;
}

}  // namespace qelecg::formats
