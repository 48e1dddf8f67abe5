#pragma once

#include <QJsonObject>

class QObject;

namespace brenvik {

// Turns an object into the JSON form in which object parameters travel:
// {"type": <class name>, "fields": {<property>: <value>, ...}}, from its declared and dynamic
// properties. A property whose value has no JSON form raises brenvik::Exception.
class ObjectJsonMarshaller {
public:
    QJsonObject Marshal(const QObject& object) const;
};

} // namespace brenvik
