/*
 * Ties Qt controls to fields of one controller block, each field looked up in the parameter
 * catalogue by name. Each binding method records a Binding and connects the control's signal to a
 * lambda that finds the binding again and passes the new value to choose. choose checks the
 * catalogue's refusal, writes through the field's rule or WriteValue, sends the node and calls the
 * after hook. refresh and fill go the other way, setting each control's items and current choice
 * from the block, and MarkStale greys controls whose field the Current callback reports as not
 * current.
 */
#include "widgets/FieldBinding.h"

#include "runtime/Translator.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The property the screens' style sheet greys a control by.
constexpr const char* StaleProperty = "stale";

// The field's value as the catalogue's list text, used for both list items and edit texts.
QString listNumber(const ParameterInfo& info, long long value)
{
    return QString::fromStdString(ListText(info, value));
}

QString translated(std::string_view english)
{
    return Translate(QString::fromUtf8(english.data(), qsizetype(english.size())));
}

// Bindings that are not pairs pass a null second control, which returns here. An unchanged flag
// also returns, so the repolish below runs only when the state flips, even though MarkStale may
// run on every timer tick.
void setStale(QWidget* control, bool stale)
{
    if (!control || control->property(StaleProperty).toBool() == stale)
        return;
    control->setProperty(StaleProperty, stale);
    // The style sheet reads the property only when the control is polished again.
    control->style()->unpolish(control);
    control->style()->polish(control);
    control->update();
}

} // namespace

// The block is held by reference, so it must outlive the bindings.
FieldBindings::FieldBindings(CONTROLLER_BLOCK& block, Send send, Say refusal, Current current)
    : m_block(block), m_send(std::move(send)), m_refusal(std::move(refusal)),
      m_current(std::move(current))
{
}

// The returned reference points into m_bindings and is valid only until the next add. The lambdas
// therefore call find on every signal instead of keeping a Binding pointer.
FieldBindings::Binding& FieldBindings::add(Kind kind, QWidget* control, std::string_view field,
                                           Options options)
{
    const ParameterInfo* info = FindParameter(field);
    if (!info)
        throw std::logic_error("no such field in the catalogue: " + std::string(field));
    // An empty node in the options means the field's own catalogue path is sent.
    if (options.node == NodePath{})
        options.node = info->path;
    m_bindings.push_back({kind, control, info, std::move(options)});
    return m_bindings.back();
}

// A pair is found through either of its two boxes; the first match wins.
FieldBindings::Binding* FieldBindings::find(const QWidget* control)
{
    for (Binding& b : m_bindings)
        if (b.control == control || (b.second && b.second == control))
            return &b;
    return nullptr;
}

void FieldBindings::List(QComboBox* box, std::string_view field, Options options)
{
    Binding& b = add(Kind::List, box, field, std::move(options));
    // Listed with MaxInjectorChannels and firmware 0 until Refill supplies the ECU's real values.
    b.values = ListValues(*b.info, MaxInjectorChannels, 0);
    fill(b);
    // Items are the extras first, then the listed values. With 2 extras, index 1 picks extras[1]
    // and index 3 picks values.At(1). Index -1, meaning no item, matches neither branch and is
    // ignored.
    QObject::connect(box, &QComboBox::activated, box, [this, box](int index) {
        Binding* b = find(box);
        const int extras = int(b->extras.size());
        if (index >= 0 && index < extras)
            choose(*b, b->extras[size_t(index)]);
        else if (index >= extras && index < extras + b->values.count)
            choose(*b, b->values.At(index - extras));
    });
}

void FieldBindings::Pair(QComboBox* first, QComboBox* second, std::string_view field,
                         Options options)
{
    // The binding's control is the first box; second is looked up only through b.second.
    Binding& b = add(Kind::Pair, first, field, std::move(options));
    b.second = second;
    b.pair = PairOf(*b.info);
    if (!b.pair)
        throw std::logic_error("no pair of numbers in the catalogue: " + std::string(field));
    b.values = b.pair->each;
    fill(b);
    // Both boxes resolve to the same binding, and either choice stores the byte built from both.
    for (QComboBox* box : {first, second})
        QObject::connect(box, &QComboBox::activated, box, [this, box] { choosePair(*find(box)); });
}

void FieldBindings::Bit(QCheckBox* box, std::string_view field, std::string_view bitName,
                        Options options)
{
    Binding& b = add(Kind::Bit, box, field, std::move(options));
    // Only the bits in mask change on a click; setBit keeps the others from the stored value.
    b.mask = BitMask(field, bitName);
    QObject::connect(box, &QCheckBox::clicked, box,
                     [this, box](bool checked) { setBit(*find(box), checked); });
}

void FieldBindings::BitList(QComboBox* box, std::string_view field, std::string_view bitName,
                            Options options)
{
    Binding& b = add(Kind::BitList, box, field, std::move(options));
    b.mask = BitMask(field, bitName);
    fill(b);
    // Item 0 is the bit's clear word and item 1 its set word, in the order fill adds them.
    QObject::connect(box, &QComboBox::activated, box, [this, box](int index) {
        if (index == 0 || index == 1)
            setBit(*find(box), index == 1);
    });
}

// Sets or clears the mask within the stored value. With v = 0x05 and mask 0x02, set gives 0x07;
// with mask 0x04, clear gives 0x01.
void FieldBindings::setBit(Binding& b, bool set)
{
    const long long v = value(b);
    choose(b, set ? (v | b.mask) : (v & ~static_cast<long long>(b.mask)));
}

void FieldBindings::Toggle(QAbstractButton* button, std::string_view field, std::string_view code,
                           std::string_view otherCode, Options options)
{
    Binding& b = add(Kind::Toggle, button, field, std::move(options));
    b.code = CodeValue(field, code);
    b.otherCode = CodeValue(field, otherCode);
    // Any stored value other than code, including unknown ones, switches to code.
    QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
        Binding& b = *find(button);
        choose(b, value(b) == b.code ? b.otherCode : b.code);
    });
}

void FieldBindings::Edit(QLineEdit* edit, std::string_view field, Parse parse, Refused refused,
                         Options options)
{
    // No signal is connected; the window stores the text by calling Commit.
    Binding& b = add(Kind::Edit, edit, field, std::move(options));
    b.parse = std::move(parse);
    b.refused = std::move(refused);
}

// Returns false for an edit that has no binding, and also for a refused text.
bool FieldBindings::Commit(QLineEdit* edit)
{
    Binding* b = find(edit);
    if (!b)
        return false;
    const std::optional<long long> v = b->parse(edit->text());
    // Anything the field's bytes cannot hold is refused like a text without digits.
    if (!v || *v < 0 || (b->info->width < 8 && (*v >> (8 * b->info->width)) != 0)) {
        // The stored value back first, so leaving the field again repeats nothing.
        refresh(*b);
        // Runs after refresh, so the callback sees the edit already showing the stored value.
        if (b->refused)
            b->refused();
        return false;
    }
    choose(*b, *v);
    return true;
}

long long FieldBindings::value(const Binding& b) const
{
    // 0 when ReadValue gives nothing.
    return ReadValue(*b.info, reinterpret_cast<const uint8_t*>(&m_block)).value_or(0);
}

// Order matters: skip an unchanged value for fields sent only on change, then refuse, write, send,
// and finally call after. A refused value is neither written nor sent.
void FieldBindings::choose(Binding& b, long long v)
{
    if (SentOnlyWhenChanged(*b.info) && v == value(b))
        return;
    if (const std::optional<Refusal> refusal =
            RefuseValue(*b.info, reinterpret_cast<const uint8_t*>(&m_block), v)) {
        // The list shows the stored value again while the reason is read.
        refresh(b);
        if (m_refusal)
            m_refusal(translated(refusal->message) + QString::fromStdString(LimitText(*refusal)));
        return;
    }
    // A rule replaces WriteValue entirely and must store the value itself.
    if (b.options.rule)
        b.options.rule(m_block, v);
    else
        WriteValue(*b.info, reinterpret_cast<uint8_t*>(&m_block), v);
    m_send(b.options.node);
    if (b.options.after)
        b.options.after();
}

void FieldBindings::choosePair(Binding& b)
{
    // Nothing is stored while either box shows no item.
    const int first = static_cast<QComboBox*>(b.control)->currentIndex();
    const int second = b.second->currentIndex();
    if (first < 0 || second < 0)
        return;
    choose(b, b.pair->join(int(b.values.At(first)), int(b.values.At(second))));
}

void FieldBindings::fill(Binding& b)
{
    auto* box = static_cast<QComboBox*>(b.control);
    // The index is saved because clear resets it.
    const int index = box->currentIndex();
    box->clear();
    // Only named bits whose mask equals the binding's mask add items, clear word first.
    if (b.kind == Kind::BitList) {
        for (const NamedBit& bit : NamedBits(*b.info))
            if (bit.mask == b.mask)
                box->addItems({translated(bit.clear), translated(bit.set)});
        box->setCurrentIndex(index);
        return;
    }
    const auto words = ValueWords(*b.info);
    QStringList items;
    for (long long extra : b.extras)
        items << listNumber(*b.info, extra);
    for (int i = 0; i < b.values.count; ++i) {
        const long long v = b.values.At(i);
        // A field with words shows the word indexed by the value itself, not by the list position.
        items << (words.empty() ? listNumber(*b.info, v) : translated(words[size_t(v)]));
    }
    box->addItems(items);
    // The old place is kept when it still exists; otherwise the box shows no item.
    box->setCurrentIndex(index < box->count() ? index : -1);
    if (b.second) {
        const int secondIndex = b.second->currentIndex();
        b.second->clear();
        // The second box of a pair gets the same items and keeps its own place the same way.
        b.second->addItems(items);
        b.second->setCurrentIndex(secondIndex < b.second->count() ? secondIndex : -1);
    }
}

void FieldBindings::refresh(Binding& b)
{
    const long long v = value(b);
    switch (b.kind) {
    case Kind::List: {
        auto* box = static_cast<QComboBox*>(b.control);
        // Extras are matched by the scaled, shown value. A listed value's index is shifted past
        // the extras: with one extra and the value third in the list, the index is 3. An unlisted
        // value is put first for lists that keep unlisted values. Otherwise a negative ListIndex
        // leaves no item chosen.
        const long long shown = b.values.AsShown(v);
        const auto extra = std::find(b.extras.begin(), b.extras.end(), shown);
        int index = ListIndex(b.values, v);
        if (extra != b.extras.end()) {
            index = int(extra - b.extras.begin());
        } else if (index >= 0) {
            index += int(b.extras.size());
        } else if (b.values.keepsUnlisted) {
            b.extras.insert(b.extras.begin(), shown);
            box->insertItem(0, listNumber(*b.info, shown));
            index = 0;
        }
        box->setCurrentIndex(index);
        break;
    }
    case Kind::Pair: {
        // The stored byte is split into its two numbers, each looked up in the shared list.
        const auto [first, second] = b.pair->split(uint8_t(v));
        static_cast<QComboBox*>(b.control)->setCurrentIndex(ListIndex(b.values, first));
        b.second->setCurrentIndex(ListIndex(b.values, second));
        break;
    }
    case Kind::Bit:
        static_cast<QCheckBox*>(b.control)->setChecked((v & b.mask) != 0);
        break;
    case Kind::BitList:
        static_cast<QComboBox*>(b.control)->setCurrentIndex((v & b.mask) != 0 ? 1 : 0);
        break;
    case Kind::Edit:
        static_cast<QLineEdit*>(b.control)->setText(listNumber(*b.info, v));
        break;
    case Kind::Toggle:
        // A toggle has no state of its own to set; the window asks Holds.
        break;
    }
}

// Only plain lists are listed again, and their extras are kept. Refresh then sets every control
// and updates the grey marking.
void FieldBindings::Refill(int channels, uint32_t firmware)
{
    for (Binding& b : m_bindings)
        if (b.kind == Kind::List) {
            b.values = ListValues(*b.info, channels, firmware);
            fill(b);
        }
    Refresh();
}

void FieldBindings::Retranslate()
{
    for (Binding& b : m_bindings) {
        // Lists of numbers keep their texts; only lists of words, and bit lists, are filled again.
        if (b.kind == Kind::BitList || (b.kind == Kind::List && !ValueWords(*b.info).empty()))
            fill(b);
        if (b.options.unit)
            b.options.unit->setText(translated(ScaleOf(*b.info).unit));
    }
}

void FieldBindings::Refresh()
{
    for (Binding& b : m_bindings)
        refresh(b);
    MarkStale();
}

void FieldBindings::MarkStale()
{
    // Without a Current callback nothing is ever greyed.
    if (!m_current)
        return;
    for (const Binding& b : m_bindings) {
        // A toggle shows no value of its own: the window's caption beside it does.
        if (b.kind == Kind::Toggle)
            continue;
        const bool stale = !m_current(*b.info);
        setStale(b.control, stale);
        setStale(b.second, stale);
    }
}

bool FieldBindings::ShownStale(const QWidget* control)
{
    // Reads only the property, so it works for any widget, bound or not.
    return control->property(StaleProperty).toBool();
}

bool FieldBindings::Holds(const QAbstractButton* toggle) const
{
    // The first toggle bound to this button decides; an unbound button gives false.
    for (const Binding& b : m_bindings)
        if (b.kind == Kind::Toggle && b.control == toggle)
            return value(b) == b.code;
    return false;
}
