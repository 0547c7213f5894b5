// Feeds arbitrary bytes to the processor's reading of the host's state block, as
// setStateInformation reads it up to the parameter tree: the XML it holds, the check of its
// root, the tree made from it. Each input runs on a thread with a 1 MB stack, a Windows
// thread's, so that nesting which only a Windows host would not survive crashes here too.
// Whatever is read must nest within the limit and read back the same once written again.
//
// Besides libFuzzer's own mutations, one in eight repeats a tag of the input many times
// over, so that deep nesting, which no coverage leads to, is tried from the first seconds.

#include "core/plugin/StateBlock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace
{
constexpr size_t threadStackBytes = 1 << 20;
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr size_t headerBytes = 8;
constexpr unsigned repeatOneIn = 8;

struct Input
{
    const uint8_t* data;
    size_t size;
};

int depthOf (const juce::ValueTree& tree)
{
    int deepest = 0;

    for (const auto& child : tree)
        deepest = std::max (deepest, depthOf (child));

    return deepest + 1;
}

juce::MemoryBlock binaryBlockOf (const juce::XmlElement& xml)
{
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
    const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8());
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (static_cast<int> (binaryXmlMagic));
    out.writeInt (static_cast<int> (length));
    out.write (text.toRawUTF8(), length + 1);
    return block;
}

void readState (const Input& input)
{
    const auto xml = StateBlock::readXml (input.data, static_cast<int> (input.size));

    if (xml == nullptr || ! xml->hasTagName ("Parameters"))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // The name is measured and cut as the header shows it.
    const auto name = xml->getStringAttribute ("PresetName");
    name.substring (name.length() / 2).toUpperCase();
    xml->getBoolAttribute ("HasPresetBeenModified", false);

    if (! tree.isValid())
        return;

    if (depthOf (tree) > StateBlock::maxElementDepth)
        __builtin_trap();

    // A state that was read, written as the processor writes it, reads back to the same
    // text.
    const auto written = tree.createXml();
    const auto block = binaryBlockOf (*written);
    const auto again = StateBlock::readXml (block.getData(), static_cast<int> (block.getSize()));

    if (again == nullptr || juce::ValueTree::fromXml (*again).toXmlString() != tree.toXmlString())
        __builtin_trap();
}

void* readStateOnThread (void* input)
{
    readState (*static_cast<const Input*> (input));
    return nullptr;
}

/** Repeats the tag that starts at a '<' of the input as often as the size allows (up to
    tens of thousands of times), each copy written as an opening tag so that the copies
    nest, and makes the block's length field cover the new text. */
size_t repeatATag (uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    std::vector<size_t> starts;

    for (size_t i = headerBytes; i + 1 < size; ++i)
        if (data[i] == '<' && data[i + 1] != '/')
            starts.push_back (i);

    if (starts.empty())
        return 0;

    const auto start = starts[seed % starts.size()];
    const auto* close = static_cast<const uint8_t*> (std::memchr (data + start, '>', size - start));

    if (close == nullptr)
        return 0;

    // "<a .../>" is copied as "<a ...>".
    std::vector<uint8_t> tag (static_cast<const uint8_t*> (data + start), close + 1);

    if (tag.size() > 2 && tag[tag.size() - 2] == '/')
        tag.erase (tag.end() - 2);

    const auto room = (maxSize - size) / tag.size();

    if (room == 0)
        return 0;

    const auto copies = std::min (room, static_cast<size_t> (1 + (seed >> 3) % 50000));
    const auto insertedBytes = copies * tag.size();
    std::memmove (data + start + insertedBytes, data + start, size - start);

    for (size_t k = 0; k < copies; ++k)
        std::memcpy (data + start + k * tag.size(), tag.data(), tag.size());

    const auto newSize = size + insertedBytes;

    if (newSize > headerBytes && juce::ByteOrder::littleEndianInt (data) == binaryXmlMagic)
    {
        const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (newSize - headerBytes));
        std::memcpy (data + 4, &length, sizeof (length));
    }

    return newSize;
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % repeatOneIn == 0)
        if (const auto repeated = repeatATag (data, size, maxSize, seed / repeatOneIn))
            return repeated;

    return LLVMFuzzerMutate (data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const Input input{ data, size };
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, threadStackBytes);
    pthread_t thread;

    if (pthread_create (&thread, &attributes, readStateOnThread, const_cast<Input*> (&input)) != 0)
        __builtin_trap();

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return 0;
}
