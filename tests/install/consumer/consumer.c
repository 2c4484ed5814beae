/* A host in C: the library's version against its headers', then one report through the installed
 * library, its error read as a code. */
#include <stdio.h>
#include <string.h>

#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"

int main(void) {
    printf("headers %s, library %s\n", QELPRT_VERSION_STRING, QelPrintVersion());
    if (strcmp(QelPrintVersion(), QELPRT_VERSION_STRING) != 0) return 1;

    TEcgRecord ecg;
    TestInfo info;
    char message[256];
    memset(&ecg, 0, sizeof ecg);
    memset(&info, 0, sizeof info);
    ecg.PageList = QelStrFromCStr("0");
    ecg.SampleRate = 500;
    ecg.UnitsPerMv = 1000;
    ecg.Gain = 10;
    info.PRINT_MODEL = 77; /* names no model: a clean error, not a crash */
    int32_t code = QelPrintTaskEx(&ecg, info, message, sizeof message);
    printf("code %d: %s\n", (int)code, message);
    /* The same through the per-call options, the model given there instead. */
    QelPrintOptions options;
    memset(&options, 0, sizeof options);
    options.Size = sizeof options;
    options.Given = QELPRT_GIVEN_PRINT_MODEL;
    options.PrintModel = 78;
    int32_t optCode = QelPrintTaskOpt(&ecg, info, &options, message, sizeof message);
    printf("code %d: %s\n", (int)optCode, message);
    QelStrRelease(ecg.PageList);
    return code == QELPRT_E_NO_MODEL && optCode == QELPRT_E_NO_MODEL && options.PathCount == 0 &&
                   strstr(message, "PRINT_MODEL 78") != NULL
               ? 0
               : 1;
}
