#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QScreen;

// One entry of the connection dialog's display picker.
struct DisplayChoice {
    int id = 0;
    QString name;

    bool operator==(const DisplayChoice &) const = default;

    // What the picker needs to know of one screen, so the ordering can be
    // checked without the screens of the machine.
    struct Screen {
        int id = 0;
        QString name;
        bool isMain = false;
    };

    // The connected screens in picker order.
    [[nodiscard]] static QList<DisplayChoice> available();
    // Main display first, the others by name in plain character order (stable),
    // each named "n · name".
    [[nodiscard]] static QList<DisplayChoice> arranged(QList<Screen> screens);

    // Derived from QScreen::name() with a fixed hash, so the same output keeps
    // its id across runs (qHash is seeded per process); 0 for an unnamed screen.
    [[nodiscard]] static int displayID(const QScreen *screen);
    [[nodiscard]] static int displayID(const QString &screenName);
    // Manufacturer and model, else the output name.
    [[nodiscard]] static QString screenName(const QScreen *screen);
};

// The displays as the QML views see them.
class Displays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Displays(QObject *parent = nullptr);

    // Maps with "id" and "name", in picker order.
    Q_INVOKABLE QVariantList available() const;
    // 0 without screens.
    Q_INVOKABLE int mainDisplayID() const;

Q_SIGNALS:
    // A screen was plugged in or out, or the main display changed.
    void changed();
};
