/*
 * Closes the report's preview window at scope end, so the report must outlive the guard.
 */
#include "support/closepreview.h"

#include "platform/report.h"
#include "platform/reportpreview.h"
#include "slipdesk/QREPU.h"

ClosePreviewOnExit::~ClosePreviewOnExit()
{
    if (TQRStandardPreview* window = report->QREP->PreviewWindow())
        window->close();
}
