// The pasted session text. Parsing fails only with invalidSession. An accepted
// session gives a Cookie header that holds no control character, no white
// space, ";" or ",", so it can never end the header or add a cookie of its own;
// it carries the pasted session JSON in one canonical encoding, and pasting the
// header's own value again yields the same credential.
#include "Client/KanbanError.h"
#include "Client/SessionCredential.h"
#include "FuzzCheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr QLatin1StringView marker { "auth_cookie=" };

// The first byte picks how the rest becomes text: as UTF-8, the way a paste
// arrives, or as raw UTF-16 code units, which may hold lone surrogates.
QString pasted(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    if ((data[0] & 1) == 0)
        return QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString text(qsizetype((size - 1) / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data + 1, std::size_t(text.size()) * sizeof(QChar));
    return text;
}

bool isUpperHex(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F');
}

bool keptAsIs(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

void checkHeaderSafe(const QString &cookie)
{
    for (const char32_t c : cookie.toUcs4()) {
        FUZZ_CHECK(c >= 0x20 && c != 0x7f && !(c >= 0x80 && c <= 0x9f));
        FUZZ_CHECK(QChar::category(c) != QChar::Other_Control && QChar::category(c) != QChar::Other_Format);
        FUZZ_CHECK(!QChar::isSpace(c));
        FUZZ_CHECK(c != U';' && c != U',');
    }
    // What goes on the wire: the header's bytes.
    for (const char byte : cookie.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        FUZZ_CHECK(b >= 0x20 && b != 0x7f && b != ' ' && b != ';' && b != ',');
    }
}

// The value after the marker: letters, marks and digits as they are, every
// other character as %XX with upper-case digits.
void checkCanonical(QStringView value)
{
    const QList<uint> units = value.toUcs4();
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units.at(i) == U'%') {
            FUZZ_CHECK(i + 2 < units.size() && isUpperHex(units.at(i + 1)) && isUpperHex(units.at(i + 2)));
            i += 2;
        } else {
            FUZZ_CHECK(keptAsIs(units.at(i)));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = pasted(data, size);
    std::optional<SessionCredential> credential;
    try {
        credential = SessionCredential::parse(input);
    } catch (const KanbanError &error) {
        FUZZ_CHECK(error.kind() == KanbanError::Kind::InvalidSession);
        return 0;
    }

    const QString &cookie = credential->cookie();
    FUZZ_CHECK(cookie.startsWith(marker));
    checkHeaderSafe(cookie);
    const QStringView value = QStringView(cookie).sliced(marker.size());
    checkCanonical(value);

    // The header carries a session object whose members are all strings, the
    // four required ones not empty, and whose uid and expiry are the credential's.
    const QByteArray json = QByteArray::fromPercentEncoding(value.toUtf8());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    FUZZ_CHECK(parseError.error == QJsonParseError::NoError && document.isObject());
    const QJsonObject session = document.object();
    for (auto it = session.constBegin(); it != session.constEnd(); ++it)
        FUZZ_CHECK(it.value().isString());
    for (const char *required : { "access-token", "client", "uid", "expiry" })
        FUZZ_CHECK(!session.value(QLatin1StringView(required)).toString().isEmpty());
    FUZZ_CHECK(session.value(QLatin1StringView("uid")).toString() == credential->uid());
    FUZZ_CHECK(std::isfinite(credential->expiry()));

    // One canonical form: the header's value, pasted, is the same session.
    const SessionCredential again = SessionCredential::parse(value.toString());
    FUZZ_CHECK(again == *credential);
    const SessionCredential line = SessionCredential::parse(cookie + QStringLiteral("; Path=/; Secure"));
    FUZZ_CHECK(line == *credential);
    return 0;
}
