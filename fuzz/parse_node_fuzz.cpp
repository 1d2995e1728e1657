// ParseNode with any path and payload: the first three bytes are the path, the rest the
// payload. The block must change exactly as the parameter catalogue says; serialising the
// same path afterwards must give back the addressed leaves.

#include "FuzzSupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const NodePath path{data[0], data[1], data[2]};
    const std::span<const uint8_t> payload(data + 3, size - 3);

    int messages = 0;
    CONTROLLER_DATA controller([&messages](std::string_view, std::string_view text) {
        OX_FUZZ_CHECK(!text.empty());
        ++messages;
    });
    FuzzSupport::FillPattern(controller.Bytes());
    std::array<uint8_t, CONTROLLER_DATA::BlockSize> before;
    std::memcpy(before.data(), controller.Bytes(), before.size());

    controller.ParseNode(path, payload.data(), payload.size());
    const auto expected = FuzzSupport::ExpectedAfterRead(before.data(), path, payload);
    FuzzSupport::CheckBlock(controller.Bytes(), expected.data(), path, "ParseNode");

    // The size and the serialised bytes follow the same leaves.
    size_t addressed = 0;
    std::vector<uint8_t> leaves;
    for (const ParameterInfo& leaf : ParameterCatalogue()) {
        if (path.a == 0 || !FuzzSupport::Addresses(path, leaf.path))
            continue;
        addressed += leaf.width;
        leaves.insert(leaves.end(), controller.Bytes() + leaf.offset,
                      controller.Bytes() + leaf.offset + leaf.width);
    }
    OX_FUZZ_CHECK(size_t(CONTROLLER_DATA::NodeSize(path)) == addressed);
    if (addressed == 0)
        OX_FUZZ_CHECK(messages > 0);

    const int32_t count = controller.SerializeNode(path);
    OX_FUZZ_CHECK(count >= 0 && count <= CONTROLLER_DATA::SerializeBufferSize);
    OX_FUZZ_CHECK(size_t(count) <= addressed);
    OX_FUZZ_CHECK(std::equal(leaves.begin(), leaves.begin() + count, controller.SerializeBuffer()));
    if (addressed <= size_t(CONTROLLER_DATA::SerializeBufferSize))
        OX_FUZZ_CHECK(size_t(count) == addressed);
    return 0;
}
