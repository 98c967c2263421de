/*
 * Records the order in which four resting fingers tap and turns it into an eight-digit string of
 * tap and position pairs. Each click gives a position its tap number in m_tags, and
 * customTapSequence sorts the positions by these tags to build the string. A stored string is only
 * displayed, with the position buttons disabled, until Reset starts a new pass.
 */
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"

#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/forms/PVLFormButton.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kPositions = 4;
constexpr int kSequenceLength = 8;

// The eight characters as single digits (a non-digit reads as 0); none for another length.
std::optional<std::array<int, kSequenceLength>> digitsOf(const QString& sequence)
{
    // Callers read four pairs from fixed indexes, so any other length is refused here.
    if (sequence.size() != kSequenceLength)
        return std::nullopt;
    std::array<int, kSequenceLength> digits{};
    for (int i = 0; i < kSequenceLength; ++i)
        digits[size_t(i)] = sequence.at(i).isDigit() ? sequence.at(i).digitValue() : 0;
    return digits;
}

} // namespace

PVLCustomFourFingerGestureWC::PVLCustomFourFingerGestureWC()
    : m_buttonTitles{pvl::localizedString("1st Touch"), pvl::localizedString("2nd Touch"),
                     pvl::localizedString("3rd Touch"), pvl::localizedString("4th Touch")}
{
    m_titles.fill(m_buttonTitles.first());
}

QString PVLCustomFourFingerGestureWC::createUserReadableStringFromTapSequence(const QString& sequence)
{
    const auto digits = digitsOf(sequence);
    // A zero, which also stands for a non-digit, makes the whole sequence unreadable and gives an
    // empty string.
    if (!digits || std::any_of(digits->begin(), digits->end(), [](int d) { return d < 1; }))
        return {};
    QString text =
        pvl::localizedString(QStringLiteral("Tap Sequence: \u23A1x1\u23A4\u23A1x2\u23A4\u23A1x3\u23A4\u23A1x4\u23A4"));
    // The placeholders stand for positions from left to right and are replaced by tap numbers.
    // "13213244" means tap 1 at position 3, tap 2 at 1, tap 3 at 2 and tap 4 at 4, so the brackets
    // read 2, 3, 1, 4. A translation must keep x1 to x4.
    for (int pair = 0; pair < kPositions; ++pair) {
        const int tap = (*digits)[size_t(2 * pair)];
        const int position = (*digits)[size_t(2 * pair + 1)];
        text.replace(QStringLiteral("x%1").arg(position), QString::number(tap));
    }
    return text;
}

PVLSheetDescription PVLCustomFourFingerGestureWC::description() const
{
    using K = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = pvl::localizedString("Custom Tap Sequence");
    d.fields << PVLSheetField{
        K::Title,
        {},
        pvl::localizedString("Rest four fingers on the trackpad. Click the buttons below (leftmost "
                             "finger to rightmost finger) in the order your fingers shall tap."),
        {}};
    for (const QString& id : kPositionButtons)
        d.fields << PVLSheetField{K::Button, id, m_buttonTitles.first(), {}};
    d.fields << PVLSheetField{K::Button, kResetButton, pvl::localizedString("Reset"), {}};
    d.saveTitle = pvl::localizedString("OK");
    return d;
}

void PVLCustomFourFingerGestureWC::loadFromRow(Gesture* row)
{
    m_storedSequence = row ? row->gestureConfig() : QString();
    windowDidLoad();
}

void PVLCustomFourFingerGestureWC::windowDidLoad()
{
    m_buttons = {0, 1, 2, 3};
    m_saveEnabled = false;
    if (!m_storedSequence.isEmpty())
        showWithCustomTapSequence(m_storedSequence);
}

void PVLCustomFourFingerGestureWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setGestureConfig(customTapSequence());
    row->setGestureType(kTapSequenceType);
}

QVariant PVLCustomFourFingerGestureWC::fieldValue(const QString& id) const
{
    const int position = int(kPositionButtons.indexOf(id));
    if (position < 0)
        return {};
    return QVariantMap{{PVLFormButton::kDisplay, m_titles[size_t(position)]}};
}

bool PVLCustomFourFingerGestureWC::isFieldEnabled(const QString& id) const
{
    const int position = int(kPositionButtons.indexOf(id));
    // Ids that are not position buttons, such as Reset, count as enabled.
    return position < 0 || m_enabled[size_t(position)];
}

void PVLCustomFourFingerGestureWC::performAction(const QString& id)
{
    if (id == kResetButton) {
        // resetClicked reports the change itself, hence the early return.
        resetClicked();
        return;
    }
    const int position = int(kPositionButtons.indexOf(id));
    if (position >= 0)
        sequenceButtonClicked(position);
    changed();
}

void PVLCustomFourFingerGestureWC::sequenceButtonClicked(int position)
{
    // A button of this pass is clicked once; a disabled one cannot be.
    if (position < 0 || position >= kPositions || !m_buttons.contains(position))
        return;
    ++m_step;
    // The third click settles the fourth. Clicking positions 3, 1 and 2 gives them tags 1, 2 and
    // 3, and position 4 gets tag 4 without a click. The clicked position must leave m_buttons
    // before the loop, so that only the last one is tagged there.
    if (m_step == kPositions - 1) {
        m_buttons.removeOne(position);
        // The one position left taps last.
        for (int last : std::as_const(m_buttons))
            m_tags[size_t(last)] = kPositions;
        m_enabled.fill(false);
        m_saveEnabled = true;
    }
    m_enabled[size_t(position)] = false;
    m_tags[size_t(position)] = m_step;
    // Does nothing on the third click, where the position is already removed. The positions still
    // open then show the next touch, "2nd Touch" after the first click.
    m_buttons.removeOne(position);
    for (int next : std::as_const(m_buttons))
        m_titles[size_t(next)] = m_buttonTitles.at(m_step);
}

void PVLCustomFourFingerGestureWC::resetClicked()
{
    // The tags are not cleared, since a complete pass writes all four again.
    m_step = 0;
    m_enabled.fill(true);
    m_saveEnabled = false;
    m_buttons = {0, 1, 2, 3};
    m_titles.fill(m_buttonTitles.first());
    changed();
}

void PVLCustomFourFingerGestureWC::showWithCustomTapSequence(const QString& sequence)
{
    const auto digits = digitsOf(sequence);
    if (!digits)
        return;
    // A sequence of the right length locks the buttons even if its digits turn out to be outside 1
    // to 4; in that case the titles stay unchanged.
    m_saveEnabled = false;
    m_enabled.fill(false);
    if (std::any_of(digits->begin(), digits->end(), [](int d) { return d < 1 || d > kPositions; }))
        return;
    for (int pair = 0; pair < kPositions; ++pair) {
        const int tap = (*digits)[size_t(2 * pair)];
        const int position = (*digits)[size_t(2 * pair + 1)];
        // Both digits count from 1 and the arrays from 0: the pair "13" puts "1st Touch" on the
        // third button.
        m_titles[size_t(position - 1)] = m_buttonTitles.at(tap - 1);
    }
}

QString PVLCustomFourFingerGestureWC::customTapSequence() const
{
    QList<int> byTap{0, 1, 2, 3};
    // Sorts the position indexes by tap number. Tags 2, 3, 1, 4 from left to right give the
    // indexes 2, 0, 1, 3 and so the string "13213244". Equal tags would keep their order from left
    // to right.
    std::stable_sort(byTap.begin(), byTap.end(),
                     [this](int a, int b) { return m_tags[size_t(a)] < m_tags[size_t(b)]; });
    QString sequence;
    for (int tap = 1; tap <= kPositions; ++tap)
        sequence += QString::number(tap) + QString::number(byTap.at(tap - 1) + 1);
    return sequence;
}
