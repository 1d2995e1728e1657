#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "model/ParameterCatalogue.h"

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// What a binding does beyond storing the chosen value into its field and sending its node.
struct FieldOptions
{
    // The node sent; the field's own when left empty.
    NodePath node{};
    // How a choice reaches the block; storing the value into the field when empty.
    std::function<void(CONTROLLER_BLOCK&, long long value)> rule = {};
    // Called after a choice was stored and sent, to show what depends on it.
    std::function<void()> after = {};
    // A label beside the control that names the field's unit as the screens show it.
    QLabel* unit = nullptr;
};

// Controls tied to the block fields they edit, as the catalogue describes each field: a list
// is filled from the field's translated words (or its values, scaled as the screens show
// them), a choice the catalogue's order rules refuse is put back and said, any other is
// written through the field's rule and its node sent, and every control is set from the
// block when the window refreshes, greyed while the block does not hold the ECU's value. A
// window keeps its layout and one table of these.
class FieldBindings
{
public:
    using Send = std::function<void(NodePath)>;
    // Reads an edit's text as a value, or refuses it (nothing stored).
    using Parse = std::function<std::optional<long long>(const QString&)>;
    using Refused = std::function<void()>;
    // Shows why a choice was refused (translated, with its limit).
    using Say = std::function<void(const QString& message)>;
    // Whether the block holds what the ECU holds for the field: read in this connection and
    // the link up.
    using Current = std::function<bool(const ParameterInfo& info)>;

    using Options = FieldOptions;

    FieldBindings(CONTROLLER_BLOCK& block, Send send, Say refusal = {}, Current current = {});

    // A list: item i stands for the i-th of the values the catalogue lists for the field.
    void List(QComboBox* box, std::string_view field, Options options = {});
    // Two lists for the two numbers of one byte (the catalogue's NumberPair); a choice in
    // either stores both, nothing while either shows no item.
    void Pair(QComboBox* first, QComboBox* second, std::string_view field, Options options = {});
    // A check box for one named bit; the field's other bits are kept.
    void Bit(QCheckBox* box, std::string_view field, std::string_view bitName,
             Options options = {});
    // A list of the two words of one named bit (clear, set); the field's other bits are kept.
    void BitList(QComboBox* box, std::string_view field, std::string_view bitName,
                 Options options = {});
    // A button that switches a code field to `code`, or back to `otherCode` when it holds
    // `code` already.
    void Toggle(QAbstractButton* button, std::string_view field, std::string_view code,
                std::string_view otherCode, Options options = {});
    // An edit of a number, stored when the window commits it (Enter, leaving the field).
    void Edit(QLineEdit* edit, std::string_view field, Parse parse, Refused refused,
              Options options = {});
    // Stores and sends the edit's number; false when it was refused.
    bool Commit(QLineEdit* edit);

    // Refills the lists for an ECU with `channels` injector channels and `firmware`, keeping
    // each list's place, then sets them from the block.
    void Refill(int channels, uint32_t firmware);
    // Translates the lists' words and the units again.
    void Retranslate();
    // Sets every control from the block.
    void Refresh();
    // Greys the controls whose value is not the ECU's current one, ungreys the others; cheap
    // enough for a window's timer.
    void MarkStale();
    // Whether the control is greyed as not holding the ECU's value.
    static bool ShownStale(const QWidget* control);

    // Whether the field of a toggle holds the toggle's code (not its other code); no catalogue
    // lookup, so a window may ask at every refresh.
    bool Holds(const QAbstractButton* toggle) const;

private:
    enum class Kind
    {
        List,
        Bit,
        BitList,
        Toggle,
        Edit,
        Pair,
    };
    struct Binding
    {
        Kind kind;
        QWidget* control;
        const ParameterInfo* info;
        Options options;
        uint8_t mask = 0;
        long long code = 0, otherCode = 0;
        ListedValues values{};
        Parse parse = {};
        Refused refused = {};
        // Values the ECU or a file held that the list lacks, shown first, newest first.
        std::vector<long long> extras = {};
        QComboBox* second = nullptr;
        const NumberPair* pair = nullptr;
    };
    Binding& add(Kind kind, QWidget* control, std::string_view field, Options options);
    void choose(Binding& b, long long value);
    void choosePair(Binding& b);
    void setBit(Binding& b, bool set);
    void fill(Binding& b);
    void refresh(Binding& b);
    Binding* find(const QWidget* control);
    long long value(const Binding& b) const;

    CONTROLLER_BLOCK& m_block;
    Send m_send;
    Say m_refusal;
    Current m_current;
    std::vector<Binding> m_bindings;
};
