#pragma once

#include <QString>
#include <QTemporaryDir>

// Keeps a test program off the machine's and the user's print system: the print library is
// pointed at a scheduler socket that does not exist, with a HOME of its own so that no
// client.conf, lpoptions or default printer of the user's is read. Made at the top of main,
// before the application object: the library keeps the server it found first. Programs the
// test starts inherit the same.
class TNoPrintSystem {
public:
    TNoPrintSystem();
    TNoPrintSystem(const TNoPrintSystem&) = delete;
    TNoPrintSystem& operator=(const TNoPrintSystem&) = delete;

    QString Home() const { return home_.path(); }
    QString Socket() const;

private:
    QTemporaryDir home_;
};
