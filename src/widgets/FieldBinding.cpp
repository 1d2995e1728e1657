#include "widgets/FieldBinding.h"

#include "runtime/Translator.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// A list's number as the screens' lists write it: scaled, with a decimal comma whatever the
// system's separator is.
QString listNumber(const ParameterInfo& info, long long value)
{
    const ShownScale scale = ScaleOf(info);
    if (scale.decimals == 0 && scale.divisor == 1.0)
        return QString::number(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", scale.decimals, double(value) / scale.divisor);
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString translated(std::string_view english)
{
    return Translate(QString::fromUtf8(english.data(), qsizetype(english.size())));
}

} // namespace

FieldBindings::FieldBindings(CONTROLLER_BLOCK& block, Send send)
    : m_block(block), m_send(std::move(send))
{
}

FieldBindings::Binding& FieldBindings::add(Kind kind, QWidget* control, std::string_view field,
                                           Options options)
{
    const ParameterInfo* info = FindParameter(field);
    if (!info)
        throw std::logic_error("no such field in the catalogue: " + std::string(field));
    if (options.node == NodePath{})
        options.node = info->path;
    m_bindings.push_back({kind, control, info, std::move(options)});
    return m_bindings.back();
}

void FieldBindings::List(QComboBox* box, std::string_view field, Options options)
{
    Binding& b = add(Kind::List, box, field, std::move(options));
    b.values = ListValues(*b.info, MaxInjectorChannels, 0);
    fill(b);
    QObject::connect(box, &QComboBox::activated, box, [this, box](int index) {
        for (const Binding& b : m_bindings)
            if (b.control == box && index >= 0 && index < b.values.count)
                choose(b, b.values.first + index * b.values.step);
    });
}

void FieldBindings::Bit(QCheckBox* box, std::string_view field, std::string_view bitName,
                        Options options)
{
    Binding& b = add(Kind::Bit, box, field, std::move(options));
    b.mask = BitMask(field, bitName);
    QObject::connect(box, &QCheckBox::clicked, box, [this, box](bool checked) {
        for (const Binding& b : m_bindings)
            if (b.control == box)
                setBit(b, checked);
    });
}

void FieldBindings::BitList(QComboBox* box, std::string_view field, std::string_view bitName,
                            Options options)
{
    Binding& b = add(Kind::BitList, box, field, std::move(options));
    b.mask = BitMask(field, bitName);
    fill(b);
    QObject::connect(box, &QComboBox::activated, box, [this, box](int index) {
        for (const Binding& b : m_bindings)
            if (b.control == box && (index == 0 || index == 1))
                setBit(b, index == 1);
    });
}

void FieldBindings::setBit(const Binding& b, bool set)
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
    QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
        for (const Binding& b : m_bindings)
            if (b.control == button)
                choose(b, value(b) == b.code ? b.otherCode : b.code);
    });
}

void FieldBindings::Edit(QLineEdit* edit, std::string_view field, Parse parse, Refused refused,
                         Options options)
{
    Binding& b = add(Kind::Edit, edit, field, std::move(options));
    b.parse = std::move(parse);
    b.refused = std::move(refused);
}

bool FieldBindings::Commit(QLineEdit* edit)
{
    for (const Binding& b : m_bindings) {
        if (b.control != edit)
            continue;
        const std::optional<long long> v = b.parse(edit->text());
        // Anything the field's bytes cannot hold is refused like a text without digits.
        if (!v || *v < 0 || (b.info->width < 8 && (*v >> (8 * b.info->width)) != 0)) {
            // The stored value back first, so leaving the field again repeats nothing.
            refresh(b);
            if (b.refused)
                b.refused();
            return false;
        }
        choose(b, *v);
        return true;
    }
    return false;
}

long long FieldBindings::value(const Binding& b) const
{
    return ReadValue(*b.info, reinterpret_cast<const uint8_t*>(&m_block)).value_or(0);
}

void FieldBindings::choose(const Binding& b, long long v)
{
    if (SentOnlyWhenChanged(*b.info) && v == value(b))
        return;
    if (b.options.rule)
        b.options.rule(m_block, v);
    else
        WriteValue(*b.info, reinterpret_cast<uint8_t*>(&m_block), v);
    m_send(b.options.node);
    if (b.options.after)
        b.options.after();
}

void FieldBindings::fill(Binding& b)
{
    auto* box = static_cast<QComboBox*>(b.control);
    const int index = box->currentIndex();
    box->clear();
    if (b.kind == Kind::BitList) {
        for (const NamedBit& bit : NamedBits(*b.info))
            if (bit.mask == b.mask)
                box->addItems({translated(bit.clear), translated(bit.set)});
        box->setCurrentIndex(index);
        return;
    }
    const auto words = ValueWords(*b.info);
    for (int i = 0; i < b.values.count; ++i) {
        const long long v = b.values.first + i * b.values.step;
        box->addItem(words.empty() ? listNumber(*b.info, v) : translated(words[size_t(v)]));
    }
    box->setCurrentIndex(index < box->count() ? index : -1);
}

void FieldBindings::refresh(const Binding& b)
{
    const long long v = value(b);
    switch (b.kind) {
    case Kind::List:
        static_cast<QComboBox*>(b.control)->setCurrentIndex(ListIndex(b.values, v));
        break;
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
        break;
    }
}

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
    for (Binding& b : m_bindings)
        if (b.kind == Kind::BitList || (b.kind == Kind::List && !ValueWords(*b.info).empty()))
            fill(b);
}

void FieldBindings::Refresh()
{
    for (const Binding& b : m_bindings)
        refresh(b);
}

bool FieldBindings::Holds(const QAbstractButton* toggle) const
{
    for (const Binding& b : m_bindings)
        if (b.kind == Kind::Toggle && b.control == toggle)
            return value(b) == b.code;
    return false;
}
