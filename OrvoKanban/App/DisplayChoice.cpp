#include "DisplayChoice.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <algorithm>

QList<DisplayChoice> DisplayChoice::available()
{
    const QScreen *main = QGuiApplication::primaryScreen();
    QList<Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({ displayID(screen), screenName(screen), screen == main });
    return arranged(std::move(screens));
}

QList<DisplayChoice> DisplayChoice::arranged(QList<Screen> screens)
{
    std::stable_sort(screens.begin(), screens.end(), [](const Screen &a, const Screen &b) {
        if (a.isMain != b.isMain)
            return a.isMain;
        return a.name < b.name; // UTF-16 code units: neither case-folded nor locale-aware
    });
    QList<DisplayChoice> choices;
    choices.reserve(screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i)
        choices.append({ screens.at(i).id, QString::number(i + 1) + u" \u00B7 " + screens.at(i).name });
    return choices;
}

int DisplayChoice::displayID(const QScreen *screen)
{
    return screen ? displayID(screen->name()) : 0;
}

int DisplayChoice::displayID(const QString &screenName)
{
    if (screenName.isEmpty())
        return 0;
    // 32-bit FNV-1a over the UTF-8 bytes.
    quint32 hash = 2166136261u;
    for (const char byte : screenName.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    const int id = int(hash & 0x7fffffffu);
    // 0 stands for "no name"; a named screen must stay distinguishable from it.
    return id == 0 ? 1 : id;
}

QString DisplayChoice::screenName(const QScreen *screen)
{
    if (!screen)
        return {};
    const QString product
        = QString(screen->manufacturer().trimmed() + u' ' + screen->model().trimmed()).trimmed();
    return product.isEmpty() ? screen->name() : product;
}

Displays::Displays(QObject *parent) : QObject(parent)
{
    const auto *app = qGuiApp;
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, &Displays::changed);
    connect(app, &QGuiApplication::screenRemoved, this, &Displays::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &Displays::changed);
}

QVariantList Displays::available() const
{
    QVariantList list;
    for (const DisplayChoice &choice : DisplayChoice::available())
        list.append(
            QVariantMap { { QStringLiteral("id"), choice.id }, { QStringLiteral("name"), choice.name } });
    return list;
}

int Displays::mainDisplayID() const
{
    return DisplayChoice::displayID(QGuiApplication::primaryScreen());
}
