/*
 * Gives the model layer its answers from the application through two static hooks, the data
 * services and the icon thumbnailer. The constructor installs both and the destructor removes
 * them. The display functions live apart in a function-local static, so they can be set before a
 * PVLAppServices exists and outlast it. DataServices looks them up at each question, so a later
 * replacement takes effect at once.
 */
#include "app/PVLAppServices.h"

#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/PVLData.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"

#include <QPointer>

namespace {

// Each slot may be empty; DataServices tests it before calling and has a fallback.
struct KeyDisplayTexts
{
    std::function<QString(const QString&)> binding;
    std::function<QString(const KeySequence*)> sequence;
    std::function<QString(const QString&)> tapSequence;
};

KeyDisplayTexts& keyDisplayTexts()
{
    static KeyDisplayTexts texts;
    return texts;
}

} // namespace

// Replaces both functions together, so passing an empty one brings back that slot's fallback.
void PVLAppServices::setKeyDisplayTexts(std::function<QString(const QString&)> binding,
                                        std::function<QString(const KeySequence*)> sequence)
{
    keyDisplayTexts().binding = std::move(binding);
    keyDisplayTexts().sequence = std::move(sequence);
}

void PVLAppServices::setTapSequenceDisplayText(std::function<QString(const QString&)> text)
{
    keyDisplayTexts().tapSequence = std::move(text);
}

// The vocabulary's questions that only the application can answer.
class PVLAppServices::DataServices : public pvl::PVLDataServices
{
public:
    explicit DataServices(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }

    QString keyCodeDisplayText(const QString& binding) const override
    {
        const auto& texts = keyDisplayTexts();
        return texts.binding ? texts.binding(binding) : binding;
    }
    QString tapSequenceDisplayText(const QString& configuration) const override
    {
        const auto& texts = keyDisplayTexts();
        return texts.tapSequence ? texts.tapSequence(configuration) : configuration;
    }
    // With no function installed the answer is an empty string, as a sequence object has no text
    // here to hand back.
    QString keySequenceDisplayText(const KeySequence* sequence) const override
    {
        const auto& texts = keyDisplayTexts();
        return texts.sequence ? texts.sequence(sequence) : QString();
    }

    // Keeps only the characters and drops the styling; data that cannot be decoded gives nullopt,
    // which differs from an empty text.
    std::optional<QString> attributedStringPlainText(const QByteArray& data) const override
    {
        if (auto decoded = AttributedStringCoderHelper::decodeAttributedStringFromData(data))
            return decoded->text;
        return std::nullopt;
    }
    // Once the delegate is destroyed the QPointer is null, and both system flags answer true.
    bool runningOnElCapitan() const override { return !m_delegate || m_delegate->runningOnElCapitan(); }
    bool runningOnMojave() const override { return !m_delegate || m_delegate->runningOnMojave(); }

private:
    QPointer<PivolanAppDelegate> m_delegate;
};

PVLAppServices::PVLAppServices(PivolanAppDelegate& delegate) : m_dataServices(new DataServices(delegate))
{
    PVLDatabaseMigrationAndMaintenance::setIconThumbnailer(
        [](const QImage& image) { return PVLImageHelpers::thumbnailImageData(image); });
    pvl::PVLData::setServices(m_dataServices);
}

PVLAppServices::~PVLAppServices()
{
    // The hook holds the raw pointer owned here, so it has to be cleared before the delete.
    pvl::PVLData::setServices(nullptr);
    PVLDatabaseMigrationAndMaintenance::setIconThumbnailer(nullptr);
    delete m_dataServices;
}
