#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>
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
