#include "runtime/Translator.h"

#include "i18n/MoCatalogue.h"
#include "i18n/MoEmbedded.h"
#include "i18n/PluralForms.h"
#include "runtime/SetupIni.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <optional>
#include <set>

namespace {

const QString kDomainFile = QString::fromLatin1(DomainFile.data(), qsizetype(DomainFile.size()));
const QString kNamesFile = QStringLiteral("isotolanguagenames.mo");

QString localeFolder()
{
    return QDir(DataFolder()).filePath(QStringLiteral("locale"));
}

// A code names a folder under locale/: letters, digits and '_' only, so it can never
// climb out of it.
bool isPlausibleCode(const QString& code)
{
    if (code.isEmpty() || code.size() > 16)
        return false;
    for (const QChar c : code) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// The file beside the program when it is there and sound, else the built-in copy.
std::optional<MoCatalogue> loadCatalogue(const QString& relativePath)
{
    const QString path = QDir(localeFolder()).filePath(relativePath);
    if (QFileInfo::exists(path)) {
        if (auto fromFile = MoCatalogue::fromFile(QFile::encodeName(path).toStdString()))
            return fromFile;
    }
    const std::span<const uint8_t> embedded = EmbeddedCatalogue(relativePath.toStdString());
    if (embedded.empty())
        return std::nullopt;
    return MoCatalogue::fromBytes(embedded);
}

} // namespace

Translator::Translator() : m_qtTexts(std::make_unique<QTranslator>())
{
    setObjectName(QStringLiteral("Translator"));
    if (auto english = loadCatalogue(m_language + QLatin1Char('/') + kDomainFile))
        m_catalogue = std::make_unique<MoCatalogue>(std::move(*english));
}

Translator::~Translator() = default;

Translator& Translator::instance()
{
    // Never destroyed: it must outlive every window that may still translate at exit.
    static Translator* const translator = new Translator;
    translator->installOnApplication();
    return *translator;
}

bool Translator::installOnApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || m_installedOn == app)
        return false;
    m_installedOn = app;
    // The one asked last: a text our catalogue lacks falls through to it. Loading another
    // language into it later announces nothing by itself.
    QCoreApplication::installTranslator(m_qtTexts.get());
    QCoreApplication::installTranslator(this);
    return true;
}

bool Translator::setLanguage(const QString& code)
{
    if (!isPlausibleCode(code))
        return false;
    auto catalogue = loadCatalogue(code + QLatin1Char('/') + kDomainFile);
    if (!catalogue)
        return false;
    m_catalogue = std::make_unique<MoCatalogue>(std::move(*catalogue));
    m_language = code;
    // Qt's texts are English already; for another language the "qt_" catalogue gathers the
    // modules' ones. A missing file leaves the translator empty, so Qt's English shows.
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (code == QLatin1String("en") || !m_qtTexts->load(QStringLiteral("qt_") + code, qtFolder))
        static_cast<void>(m_qtTexts->load(QString()));
    // Installing sends LanguageChange itself; once installed, send it so windows retranslate
    // without a remove-and-install pair announcing a change twice.
    if (!installOnApplication() && m_installedOn) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(m_installedOn, &change);
    }
    return true;
}

QString Translator::language() const
{
    return m_language;
}

QStringList Translator::languageCodes() const
{
    std::set<QString> codes;
    const QDir folder(localeFolder());
    for (const QString& code : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (isPlausibleCode(code) && QFileInfo::exists(folder.filePath(code + '/' + kDomainFile)))
            codes.insert(code);
    }
    const std::string suffix = '/' + kDomainFile.toStdString();
    for (std::string_view path : EmbeddedCataloguePaths()) {
        if (path.size() > suffix.size() && path.ends_with(suffix))
            codes.insert(QString::fromUtf8(path.substr(0, path.size() - suffix.size())));
    }
    return QStringList(codes.begin(), codes.end());
}

QString Translator::languageName(const QString& code) const
{
    const auto names = loadCatalogue(kNamesFile);
    if (!names)
        return code;
    const QByteArray key = code.toUtf8();
    const auto name = names->find(std::string_view(key.constData(), key.size()));
    return name ? QString::fromUtf8(name->data(), qsizetype(name->size())) : code;
}

QString Translator::translateText(const QString& english) const
{
    if (!m_catalogue)
        return english;
    const QByteArray key = english.toUtf8();
    const auto text = m_catalogue->find(std::string_view(key.constData(), key.size()));
    return text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : english;
}

QString Translator::translatePlural(const QString& one, const QString& other, uint64_t count) const
{
    if (m_catalogue) {
        const QByteArray key = one.toUtf8();
        const auto forms = m_catalogue->forms(std::string_view(key.constData(), key.size()));
        const auto index = size_t(PluralForms::Index(m_language.toStdString(), count));
        // An entry without plural forms is only the singular's translation.
        if (forms.size() > 1 && index < forms.size() && !forms[index].empty())
            return QString::fromUtf8(forms[index].data(), qsizetype(forms[index].size()));
    }
    return count == 1 ? one : other;
}

QString Translator::translate(const char*, const char* sourceText, const char*, int) const
{
    // A null result lets Qt fall back to the source text, as for a missing entry.
    if (!sourceText || !m_catalogue)
        return {};
    const auto text = m_catalogue->find(sourceText);
    return text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QString();
}

bool Translator::QtTranslationsLoaded() const
{
    return !m_qtTexts->isEmpty();
}

bool Translator::isEmpty() const
{
    // A header-only catalogue still counts, so that choosing it announces LanguageChange.
    return !m_catalogue;
}

QString Translate(const QString& english)
{
    return Translator::instance().translateText(english);
}

QString TranslatePlural(const QString& one, const QString& other, uint64_t count)
{
    return Translator::instance().translatePlural(one, other, count);
}
