#include "platform/application.h"
#include "slipdesk/MainU.h"

#include <csignal>

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write ("Disk full"), not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");

    TMainFM mainForm;
    MainFM = &mainForm;

    mainForm.show();
    app.exec();
    return 0;
}
