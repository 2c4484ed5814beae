/* c_host RECORDS PRINT_MODEL: a workstation program in C. It fills the host records from a
 * records file (host_records_writer writes it; the format is described there) with the host
 * run-time, prints one report with QelPrintTaskEx on the print model given (OUTPUT_MODE 0), and
 * exits with the library's code, its message on standard error. Where the report goes is the
 * library's settings' business (QELPRT_OUTPUT, QELPRT_PRINTER, ...). */
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"

enum { kLeadIndexes = 18 }; /* the lead indexes 0..17 of TEcgRecord.Leads */
/* The exit status when the records cannot be read: none of the library's codes. */
enum { kHostFailure = 100 };

/* Ties a word from the records file to the byte offset of the member it names, so one reading
   routine can serve many members of a record. */
typedef struct Field {
    const char* name;
    size_t offset;
} Field;

/* The name is the member's own spelling made into a string, so renaming a member also changes the
   word the records file must use. */
#define INFO_TEXT(f) \
    { #f, offsetof(TestInfo, f) }
/* Each member listed here must be a QelString, because the readers and ReleaseTexts reach it
   through a QelString pointer. FreeHost walks the same table, so a text left out could be neither
   read nor released. */
static const Field kInfoTexts[] = {
    INFO_TEXT(PATIENT_NAME),   INFO_TEXT(SEX),
    INFO_TEXT(BIRTHDAY),       INFO_TEXT(AGE),
    INFO_TEXT(EXAM_TIME),      INFO_TEXT(HOSPITAL_NAME),
    INFO_TEXT(DEPARTMENT),     INFO_TEXT(BED_NO),
    INFO_TEXT(INHOSPITAL_ID),  INFO_TEXT(TREAD_ID),
    INFO_TEXT(HIS_PATIENT_ID), INFO_TEXT(HIS_EXAM_ID),
    INFO_TEXT(BESPEAK_ID),     INFO_TEXT(CLINIC_IMPRESSION),
    INFO_TEXT(DIAGNOSIS),      INFO_TEXT(CONFIRMER),
    INFO_TEXT(CONFIRM_TIME),   INFO_TEXT(SAVER),
    INFO_TEXT(PRINT_TIME),     INFO_TEXT(PICTURE_FILE),
};

#define ECG_FIELD(f) \
    { #f, offsetof(TEcgRecord, f) }
static const Field kEcgTexts[] = {
    ECG_FIELD(PageList), ECG_FIELD(HeartRate), ECG_FIELD(PRInterval), ECG_FIELD(QRSDuration),
    ECG_FIELD(QT),       ECG_FIELD(QTc),       ECG_FIELD(PAxis),      ECG_FIELD(QRSAxis),
    ECG_FIELD(TAxis),    ECG_FIELD(SV1),       ECG_FIELD(RV5),
};
/* ReadLine stores through an int32_t pointer, so each member in this table must have that type.
   Integers own nothing, so FreeHost does not visit the table. */
static const Field kEcgInts[] = {
    ECG_FIELD(SampleRate), ECG_FIELD(PrintFormat), ECG_FIELD(RhythmLead), ECG_FIELD(Gain),
    ECG_FIELD(UnitsPerMv), ECG_FIELD(POn),         ECG_FIELD(POff),       ECG_FIELD(QRSOn),
    ECG_FIELD(QRSOff),     ECG_FIELD(TOff),
};
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* The records and everything they point at, all of it the host's own. */
typedef struct Host {
    /* The record's Leads pointer is set to the leads array of this same struct, so a copied or
       moved Host would still point into the old one. */
    TEcgRecord ecg;
    TestInfo info;
    TLeadBuffer leads[kLeadIndexes];
    TLeadBuffer* beats; /* a host dynamic array */
} Host;

/* The comparison is exact, case included. An unknown name gives NULL, which ReadLine turns into a
   failed line. */
static const Field* FindField(const Field* fields, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i)
        if (strcmp(fields[i].name, name) == 0) return &fields[i];
    return NULL;
}

static void* At(void* record, const Field* field) { return (char*)record + field->offset; }

/* Accepts lower-case digits only: 'a' gives 10, while 'A' gives -1 and makes the whole text fail. */
static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/* The text of hex digits ("-" for null) in *text; 0, or -1 for bad digits or no memory. */
static int DecodeText(const char* hex, QelString* text) {
    *text = NULL;
    if (strcmp(hex, "-") == 0) return 0;
    const size_t length = strlen(hex) / 2;
    /* Two digits make one byte, so an odd digit count is refused. The upper limit keeps the later
       cast of the length to int32_t exact. */
    if (strlen(hex) % 2 != 0 || length == 0 || length > INT32_MAX) return -1;
    char* bytes = malloc(length);
    if (bytes == NULL) return -1;
    for (size_t i = 0; i < length; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            free(bytes);
            return -1;
        }
        /* The high digit comes first: "4a" gives 4 * 16 + 10 = 74. */
        bytes[i] = (char)(high * 16 + low);
    }
    *text = QelStrNew(bytes, (int32_t)length);
    free(bytes);
    return *text != NULL ? 0 : -1;
}

static int ReadText(FILE* in, QelString* slot) {
    char* hex = NULL;
    /* The m modifier makes fscanf allocate a buffer as long as the word, so a text has no fixed
       limit here. The buffer must be freed on both results of DecodeText. */
    if (fscanf(in, "%ms", &hex) != 1) return -1;
    /* A line that repeats a member replaces its text, so the old reference goes first. DecodeText
       then nulls the slot before it can fail, which leaves no stale pointer for FreeHost to
       release again. */
    QelStrRelease(*slot);
    const int result = DecodeText(hex, slot);
    free(hex);
    return result;
}

/* "INDEX COUNT SAMPLE..." into one of `count` buffers. */
static int ReadSamples(FILE* in, TLeadBuffer* buffers, int count) {
    int index = 0, samples = 0;
    /* A non-null Samples means this index was already read, and a second line for it is refused
       rather than leaking the first buffer. The limit of INT32_MAX / 2 keeps the byte length below
       within int32_t. */
    if (fscanf(in, "%d %d", &index, &samples) != 2 || index < 0 || index >= count || samples <= 0 ||
        samples > INT32_MAX / 2 || buffers[index].Samples != NULL)
        return -1;
    int16_t* values = malloc((size_t)samples * sizeof *values);
    if (values == NULL) return -1;
    /* The buffer is attached before it is filled, so if a later sample is bad FreeHost still finds
       and frees it. */
    buffers[index].Samples = values;
    /* Length counts bytes, not samples: 5000 samples give 10000. */
    buffers[index].Length = samples * (int32_t)sizeof *values;
    for (int i = 0; i < samples; ++i) {
        int v = 0;
        if (fscanf(in, "%d", &v) != 1 || v < INT16_MIN || v > INT16_MAX) return -1;
        values[i] = (int16_t)v;
    }
    return 0;
}

/* "COUNT HEX..." appended to a new TStrings of the table's rows. */
static int ReadRow(FILE* in, TMeasureTable* table) {
    int cells = 0;
    TStrings* row = QelStringsNew();
    if (row == NULL) return -1;
    /* The row joins the table while still empty. From here FreeHost releases it, so the later
       error returns need no cleanup; only a failed add must free it here. */
    if (QelObjectListAdd(table->Rows, row) != 0) {
        QelStringsFree(row);
        return -1;
    }
    if (fscanf(in, "%d", &cells) != 1 || cells < 0) return -1;
    for (int i = 0; i < cells; ++i) {
        QelString cell = NULL;
        const int result = ReadText(in, &cell) == 0 ? QelStringsAdd(row, cell) : -1;
        QelStrRelease(cell); /* the row holds its own reference */
        if (result != 0) return -1;
    }
    return 0;
}

static TMeasureTable* AddTable(Host* host) {
    /* Zeroed memory gives Title, Columns and Rows a null start, so ReadText can release the old
       Title and FreeHost can tell that Rows was not made. */
    TMeasureTable* table = calloc(1, sizeof *table);
    if (table == NULL) return NULL;
    if (QelObjectListAdd(host->ecg.MeasureTables, table) != 0) {
        free(table);
        return NULL;
    }
    table->Columns = QelStringsNew();
    table->Rows = QelObjectListNew();
    /* When a list could not be made the caller gets NULL, but the table stays in MeasureTables and
       is freed from there. */
    return table->Columns != NULL && table->Rows != NULL ? table : NULL;
}

static int ReadColumn(FILE* in, TMeasureTable* table) {
    QelString heading = NULL;
    const int result = ReadText(in, &heading) == 0 ? QelStringsAdd(table->Columns, heading) : -1;
    /* Drops this function's own reference, whether or not the add succeeded. */
    QelStrRelease(heading);
    return result;
}

/* One line of the records file, its first word already read. */
static int ReadLine(FILE* in, const char* kind, Host* host, TMeasureTable** table) {
    /* The size goes with the %63s formats below, which leave one byte for the terminator. */
    char name[64];
    const Field* field = NULL;
    if (strcmp(kind, "ecg-int") == 0) {
        int value = 0;
        if (fscanf(in, "%63s %d", name, &value) != 2) return -1;
        if (!(field = FindField(kEcgInts, COUNT(kEcgInts), name))) return -1;
        *(int32_t*)At(&host->ecg, field) = value;
        return 0;
    }
    if (strcmp(kind, "ecg-float") == 0)
        return fscanf(in, "%63s %f", name, &host->ecg.StartTime) == 2 &&
                       strcmp(name, "StartTime") == 0
                   ? 0
                   : -1;
    if (strcmp(kind, "ecg-text") == 0 || strcmp(kind, "info-text") == 0) {
        /* Only the two text kinds get here, so the first letter is enough to tell them apart. */
        const int ecg = kind[0] == 'e';
        if (fscanf(in, "%63s", name) != 1) return -1;
        field = ecg ? FindField(kEcgTexts, COUNT(kEcgTexts), name)
                    : FindField(kInfoTexts, COUNT(kInfoTexts), name);
        return field ? ReadText(in,
                                (QelString*)At(ecg ? (void*)&host->ecg : (void*)&host->info, field))
                     : -1;
    }
    if (strcmp(kind, "lead") == 0) return ReadSamples(in, host->leads, kLeadIndexes);
    if (strcmp(kind, "beats") == 0) {
        int count = 0;
        /* A second beats line is refused because it would lose the first array. The count may not
           exceed the number of lead indexes. */
        if (host->beats != NULL || fscanf(in, "%d", &count) != 1 || count <= 0 ||
            count > kLeadIndexes)
            return -1;
        host->beats = QelArrayNew(count, sizeof(TLeadBuffer));
        /* The record and the host share one array. FreeHost releases it through host->beats alone. */
        host->ecg.AvgBeats = host->beats;
        return host->beats != NULL ? 0 : -1;
    }
    /* Beat lines need the beats line before them, since it creates the array and sets the range of
       valid indexes. */
    if (strcmp(kind, "beat") == 0)
        return host->beats ? ReadSamples(in, host->beats, QelArrayLength(host->beats)) : -1;
    if (strcmp(kind, "table") == 0) {
        *table = AddTable(host);
        return *table ? ReadText(in, &(*table)->Title) : -1;
    }
    if (strcmp(kind, "column") == 0) return *table ? ReadColumn(in, *table) : -1;
    if (strcmp(kind, "row") == 0) return *table ? ReadRow(in, *table) : -1;
    /* An unknown kind is an error, so a misspelt line stops the run instead of being skipped. */
    return -1;
}

static int ReadRecords(const char* path, Host* host) {
    FILE* in = fopen(path, "r");
    if (in == NULL) {
        perror(path);
        return -1;
    }
    char kind[32];
    int version = 0, result = 0;
    TMeasureTable* table = NULL;
    if (fscanf(in, "qelprt-host-records %d", &version) != 1 || version != 1) {
        fprintf(stderr, "c_host: %s: not a records file of version 1\n", path);
        result = -1;
    }
    /* Words are separated by any white space, so line breaks carry no meaning of their own. The
       first failed line ends the loop, and the file is closed either way. */
    while (result == 0 && fscanf(in, "%31s", kind) == 1) {
        result = ReadLine(in, kind, host, &table);
        if (result != 0)
            fprintf(stderr, "c_host: %s: cannot read the line \"%s ...\"\n", path, kind);
    }
    fclose(in);
    return result;
}

static void FreeSamples(TLeadBuffer* buffers, int count) {
    /* Indexes that got no line hold a null pointer, which free ignores. */
    for (int k = 0; k < count; ++k) free((void*)buffers[k].Samples);
}

static void ReleaseTexts(void* record, const Field* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) QelStrRelease(*(QelString*)At(record, &fields[i]));
}

/* Also runs after a failed read, so it must cope with records filled only in part. Contents are
   released before the array or list through which they are reached. */
static void FreeHost(Host* host) {
    ReleaseTexts(&host->ecg, kEcgTexts, COUNT(kEcgTexts));
    ReleaseTexts(&host->info, kInfoTexts, COUNT(kInfoTexts));
    FreeSamples(host->leads, kLeadIndexes);
    if (host->beats != NULL) FreeSamples(host->beats, QelArrayLength(host->beats));
    QelArrayRelease(host->beats);
    TObjectList* tables = host->ecg.MeasureTables;
    /* The list itself is null when main could not create it. */
    for (int32_t t = 0; tables != NULL && t < tables->Count; ++t) {
        TMeasureTable* table = tables->Items[t];
        QelStrRelease(table->Title);
        QelStringsFree(table->Columns);
        for (int32_t r = 0; table->Rows != NULL && r < table->Rows->Count; ++r)
            QelStringsFree(table->Rows->Items[r]);
        QelObjectListFree(table->Rows);
        free(table);
    }
    QelObjectListFree(tables);
}

int main(int argc, char** argv) {
    char* end = NULL;
    const long model = argc == 3 ? strtol(argv[2], &end, 10) : -1;
    /* The argument count is tested first because end is set only when strtol ran. "12x" leaves end
       at the x and is refused, and the upper limit keeps the cast to int32_t exact. */
    if (argc != 3 || *end != '\0' || model < 0 || model > INT32_MAX) {
        fprintf(stderr, "usage: c_host RECORDS PRINT_MODEL\n");
        return kHostFailure;
    }
    Host host;
    /* Reading and cleanup both depend on this: null marks a text, sample buffer or beats array
       that is not there yet. */
    memset(&host, 0, sizeof host);
    host.ecg.Leads = host.leads;
    host.ecg.MeasureTables = QelObjectListNew();
    /* Stays in force unless printing is reached, so a failed read exits with a status of the
       host's own. */
    int code = kHostFailure;
    if (host.ecg.MeasureTables != NULL && ReadRecords(argv[1], &host) == 0) {
        char message[512];
        /* Set after reading. The file cannot choose these two, since kInfoTexts lists neither. */
        host.info.PRINT_MODEL = (int32_t)model;
        host.info.OUTPUT_MODE = 0;
        code = QelPrintTaskEx(&host.ecg, host.info, message, sizeof message);
        if (code != QELPRT_OK) fprintf(stderr, "c_host: error %d: %s\n", (int)code, message);
    }
    FreeHost(&host);
    return code;
}
