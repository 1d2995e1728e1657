#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <cstdint>
#include <memory>

class MoCatalogue;

// The application's one translator: every window text is looked up by its English text in
// the chosen language's .mo catalogue, so tr() and LanguageChange retranslation agree. Qt's
// own texts (the file dialog's buttons and captions) come from Qt's translations in the
// same language.
class Translator : public QTranslator
{
    Q_OBJECT
public:
    // Installed on the application on first use.
    static Translator& instance();
    // Loads locale/<code>/LC_MESSAGES/default.mo beside the program, else the built-in copy.
    // An unknown code gives false and leaves the language unchanged.
    bool setLanguage(const QString& code);
    // Current code, "en" initially.
    QString language() const;
    // Codes having a `default` catalogue (files beside the program, else the built-in ones),
    // sorted: en, pl.
    QStringList languageCodes() const;
    // Name through the isotolanguagenames catalogue (English, Polski); the code itself when
    // it has no name.
    QString languageName(const QString& code) const;
    QString translateText(const QString& english) const;
    // The form of a counted text for `count` in the current language (its catalogue entry
    // is keyed by `one`, with "one", "few" and "many" in Polish); `one` or `other` as given
    // when the catalogue has no plural entry.
    QString translatePlural(const QString& one, const QString& other, uint64_t count) const;
    // The context is ignored: the key is the English text.
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override;
    // Whether Qt's own translations for the current language were found (always false for
    // English, which needs none).
    bool QtTranslationsLoaded() const;

    ~Translator() override;

private:
    Translator();
    // Installs this translator on the running application once; true when it did so now.
    bool installOnApplication();

    QString m_language = QStringLiteral("en");
    std::unique_ptr<MoCatalogue> m_catalogue;
    // Installed before this one, so our catalogue is asked first and Qt's answers the rest.
    std::unique_ptr<QTranslator> m_qtTexts;
    QPointer<QCoreApplication> m_installedOn;
};

// The one translation function every window text passes through.
QString Translate(const QString& english);
// A text with a count, in the form the language takes for `count` ("%1 cells held…" for
// 5 becomes "%1 komórek…" in Polish); the caller fills in the count and the rest with arg().
QString TranslatePlural(const QString& one, const QString& other, uint64_t count);
