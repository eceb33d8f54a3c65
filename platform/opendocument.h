#pragma once

class QString;

// Asks the desktop to open a document with its viewer for that kind of document. A relative
// name is taken from the current working folder at the call. Nothing is checked and nothing
// is reported: a missing document or a missing viewer ends silently.
void OpenDocument(const QString& name);
