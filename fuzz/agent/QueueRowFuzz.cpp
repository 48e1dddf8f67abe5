// Reads arbitrary bytes as the data packet of a print queue, as the server sends it, and reads every
// row as a print job does: its Id must be usable as the key of its deletion or be turned away, and
// its Quantity must give a whole number of copies or be refused with brenvik::Exception, and its
// document must be named for the log.
#include "agent/QueueRow.h"
#include "platform/core/Exception.h"
#include "platform/dataset/ClientDataSet.h"

#include <cstdint>
#include <cstdlib>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClientDataSet queue;
    try {
        queue.AppendData(Variant(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))), true);
    } catch (const Exception&) {
        return 0; // refused with a clear error: no queue
    }
    for (queue.First(); !queue.Eof(); queue.Next()) {
        // Named in the log whatever its fields hold.
        if (QueueRowDocument(queue).isEmpty())
            std::abort();
        const QString id = QueueRowId(queue);
        if (!IsUsableQueueRowId(id))
            continue;
        try {
            const int copies = QueueRowQuantity(queue, id);
            // The copies are the stored number itself, never one made up from it.
            const Variant value = queue.FieldByName(QStringLiteral("Quantity")).Value();
            const bool number = value.type() == Variant::Type::Double || value.type() == Variant::Type::Text;
            if (number && value.toDouble() != copies)
                std::abort();
        } catch (const Exception&) {
        }
    }
    return 0;
}
