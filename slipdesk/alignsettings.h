#pragma once

#include <QString>

// The three values of the alignment settings file, as texts exactly as they were read or are to
// be written: the vertical offset (Edit1), the horizontal offset (Edit2) and the hidden EditC.
// Nothing checks that they are numbers; the label placement converts them when it prints.
struct TAlignSettings {
    QString Edit1 = "0";
    QString Edit2 = "0";
    QString EditC = "0";
};

// "Allinea.ini" in the folder of the program's own executable, never the current working
// folder. Needs the application object.
QString AlignSettingsPath();

// Reads EDIT1, EDIT2 and EDITC of section ALLINEA, names matched without regard to case. A
// missing key, section or file, or one that cannot be read, gives "0". Never fails.
TAlignSettings LoadAlignSettings(const QString& path);

// Replaces the file with exactly the section ALLINEA and the keys EDITC, EDIT1, EDIT2 in that
// order. Raises Exception when the file cannot be written; the old file then stays as it was.
void SaveAlignSettings(const QString& path, const TAlignSettings& values);
