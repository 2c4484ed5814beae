// The command line reading a component's and the library's inside headers.
#include "job/TQelPrtDllClass.h"
#include "printmodel/PrintSettings.h"
#include "report/HostReport.h"
