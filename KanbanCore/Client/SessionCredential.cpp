/*
 * Turns a pasted session, either bare JSON or a cookie value with or without its name, into one
 * cookie string plus its expiry and uid. parse cuts out the value, decodes it, checks the JSON and
 * encodes the same text again, so an encoded and a plain paste of the same JSON give equal
 * cookies. The helpers report bad input as an empty optional, which parse answers with a fallback
 * or an invalidSession error. parse does not compare the expiry with the clock; isExpiredNow and
 * validate do.
 */
#include "SessionCredential.h"

#include "KanbanError.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Bytes are collected first and read as UTF-8 only at the end, since one character may span
// several escapes: %C3%A9 becomes the bytes C3 A9 and then é. A plus sign stays a plus sign.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isxdigit(static_cast<unsigned char>(utf8[i + 1]))
            || !isxdigit(static_cast<unsigned char>(utf8[i + 2])))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs on this conversion to QString, so hasError means something only
    // afterwards. Stateless mode makes a sequence cut off at the end an error too.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// Strictly a decimal number: sign, digits, fraction, exponent; no "inf" or "nan".
std::optional<double> decimalNumber(const QString &text)
{
    const QByteArray ascii = text.toUtf8();
    const char *p = ascii.constData();
    const char *end = p + ascii.size();
    const char *start = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *digitsStart = p;
    while (p < end && isdigit(static_cast<unsigned char>(*p)))
        ++p;
    bool hasDigits = p > digitsStart;
    if (p < end && *p == '.') {
        ++p;
        const char *fraction = p;
        while (p < end && isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
        hasDigits = hasDigits || p > fraction;
    }
    if (!hasDigits)
        return std::nullopt;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char *exponent = p;
        while (p < end && isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (p == exponent)
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;
    // from_chars takes no leading "+".
    const char *from = *start == '+' ? start + 1 : start;
    double value = 0;
    // from_chars ignores the locale, and its range error turns a value such as 1e999 into no
    // number.
    const auto result = std::from_chars(from, end, value);
    if (result.ec != std::errc {} || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool keptUnencoded(char32_t codePoint)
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

// Letters, marks and digits stay; every other character becomes %XX per UTF-8 byte.
std::optional<QString> percentEncoded(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is classified and encoded as one character. UTF-8 has no form for half
        // a pair, so a lone one fails the whole text.
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        } else if (text[i].isLowSurrogate()) {
            return std::nullopt;
        }
        const QStringView character(text.constData() + i, units);
        if (keptUnencoded(codePoint)) {
            out += character;
        } else {
            for (const char byte : character.toUtf8()) {
                const auto b = static_cast<unsigned char>(byte);
                out += u'%';
                out += QLatin1Char(hex[b >> 4]);
                out += QLatin1Char(hex[b & 0xf]);
            }
        }
        i += units - 1;
    }
    return out;
}

QString trimmedOf(QStringView text, QStringView characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

} // namespace

SessionCredential SessionCredential::parse(const QString &input)
{
    const QString trimmed = input.trimmed();
    const QString marker = QStringLiteral("auth_cookie=");
    // With several markers the last one counts; with none the whole text is the candidate.
    const qsizetype lastMarker = trimmed.lastIndexOf(marker);
    QStringView piece
        = lastMarker < 0 ? QStringView(trimmed) : QStringView(trimmed).sliced(lastMarker + marker.size());
    if (const qsizetype semicolon = piece.indexOf(u';'); semicolon >= 0)
        piece = piece.first(semicolon);
    const QString candidate = trimmedOf(piece, u" '\"\n\r");

    QString jsonText;
    // Bare JSON is taken whole, because a semicolon or the marker inside one of its strings would
    // otherwise cut it, and a % in it stays literal. Other input that fails to decode is tried as
    // it stands.
    if (trimmed.startsWith(u'{'))
        jsonText = trimmed;
    else
        jsonText = percentDecoded(candidate).value_or(candidate);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw KanbanError::invalidSession();
    const QJsonObject object = document.object();
    // Extra members must be strings too: an expiry written as the number 1700000000 is refused,
    // "1700000000" is accepted.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            throw KanbanError::invalidSession();
    }
    // A missing key reads as an empty string, so this catches absent and empty values alike.
    for (const char *required : { "access-token", "client", "uid", "expiry" }) {
        if (object.value(QLatin1StringView(required)).toString().isEmpty())
            throw KanbanError::invalidSession();
    }
    const auto expiry = decimalNumber(object.value(QLatin1StringView("expiry")).toString());
    if (!expiry)
        throw KanbanError::invalidSession();
    // The text itself is encoded, not the parsed object, so key order, spacing and extra members
    // go out as pasted.
    const auto encoded = percentEncoded(jsonText);
    if (!encoded)
        throw KanbanError::invalidSession();
    return SessionCredential(marker + *encoded, *expiry, object.value(QLatin1StringView("uid")).toString());
}

bool SessionCredential::isExpiredNow() const
{
    // Expiry counts in seconds; dividing as a double keeps the fraction, so 1500 ms becomes 1.5.
    return isExpired(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

void SessionCredential::validate(double nowSeconds) const
{
    if (isExpired(nowSeconds))
        throw KanbanError::expiredSession();
}
