#include "platform/application.h"
#include "slipdesk/MainU.h"
#include "slipdesk/QREPU.h"

#include <csignal>

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write ("Disk full"), not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");

    TMainFM mainForm;
    MainFM = &mainForm;
    // The report window is never shown; it only carries the report.
    TQRFM reportForm;
    QRFM = &reportForm;

    mainForm.show();
    app.exec();
    return 0;
}
