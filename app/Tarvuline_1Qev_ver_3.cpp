#include "platform/application.h"
#include "slipdesk/MainU.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");

    TMainFM mainForm;
    MainFM = &mainForm;

    mainForm.show();
    app.exec();
    return 0;
}
