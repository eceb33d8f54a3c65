#pragma once

class TQRFM;

// Closes the report's preview window however a check run inside the preview's loop ends, so
// that a failed check does not leave the test waiting in that loop.
struct ClosePreviewOnExit {
    TQRFM* report;
    ~ClosePreviewOnExit();
};
