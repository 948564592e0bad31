#pragma once
#include <juce_core/juce_core.h>

class GraphTEObject;
class MidiEventRecord;

//==============================================================================
// The typed value of a request: its arguments and its result, and the values of a change notice.
// It holds an 8-byte payload (an int, an ARGB colour, a double, a bool or a pointer, by kind), a
// text (kind 11), a counted reference to a model object (kind 13) and its kind.
//
//   kind 0  empty: no value; a request whose second value is empty is a query
//        1  int
//        2  colour (32-bit ARGB; juce::Colour (GetColour()) in interface code)
//        3  double (a float is widened)
//        4  bool
//        5  pointer to an object the sender keeps (not owned by the value)
//        7  a second pointer kind with the same meaning, which some handlers test for
//       11  string
//       12  pointer to a MidiEventRecord the sender keeps (a MIDI message and where it came from)
//       13  counted reference to a model object, held by the value
//
// Kinds 6, 8, 9 and 10 are made by nothing. A setter writes its own field and the kind and leaves
// the other fields as they were. The pointers of kinds 5, 7 and 12 stay owned by whoever made them
// and must outlive the request.
//
// A plain value: any thread, one thread at a time. The makers and setters of the kinds other than
// 11 and 13 do not allocate.
class DataVar
{
public:
    enum Kind : int
    {
        kindEmpty = 0,
        kindInt = 1,
        kindColour = 2,
        kindDouble = 3,
        kindBool = 4,
        kindObjectPointer = 5,
        kindObjectPointer7 = 7,
        kindString = 11,
        kindBuffer = 12,
        kindObject = 13,
    };

    // The empty value.
    DataVar();
    ~DataVar();

    // A full copy, the kind-13 reference included (C++ copies and moves of a value never lose
    // its object). Assign and FromDataVar are the request-value copy that leaves it out.
    DataVar(const DataVar& other);
    DataVar(DataVar&& other) noexcept;
    DataVar& operator=(const DataVar& other);
    DataVar& operator=(DataVar&& other) noexcept;

    //==========================================================================
    // Makers.
    static DataVar FromInt(int value);
    static DataVar FromColour(juce::uint32 argb);
    static DataVar FromFloat(float value);
    static DataVar FromDouble(double value);
    static DataVar FromBool(bool value);
    static DataVar FromObjectPointer(void* object);
    static DataVar FromObjectPointer7(void* object);
    static DataVar FromCString(const char* text); // null reads as ""
    static DataVar FromString(const juce::String& text);
    static DataVar FromBuffer(MidiEventRecord* record);
    static DataVar FromObject(GraphTEObject* object); // takes a reference; null is allowed

    // A copy made with Assign: a kind-13 value gives kind 13 without its object.
    static DataVar FromDataVar(const DataVar& other);

    //==========================================================================
    // Setters.
    void SetInt(int value);
    void SetColour(juce::uint32 argb);
    void SetFloat(float value);
    void SetDouble(double value);
    void SetBool(bool value);
    void SetObjectPointer(void* object);
    void SetObjectPointer7(void* object);
    void SetCString(const char* text); // null reads as ""
    void SetString(const juce::String& text);
    void SetBuffer(MidiEventRecord* record);
    void SetObject(GraphTEObject* object); // takes a reference; releases the one held before

    // Copies payload, text and kind (nothing when other is this value). The object reference is
    // not copied: after assigning a kind-13 value this value has kind 13 and no object (a
    // reference it held before is released, so it never names an object other than the source's).
    void Assign(const DataVar& other);

    //==========================================================================
    // Readers. A reader of the wrong kind gives its default and never fails.
    int GetKind() const { return kind; }
    bool IsEmpty() const { return kind == kindEmpty; }

    // Kind 1 the int; kind 3 the double rounded to the nearest int, halves to the even one (2.5
    // gives 2, 3.5 gives 4; beyond the int range the nearest end of it, NaN 0); otherwise 0 (a
    // bool reads as 0).
    int GetInt() const;

    // Kind 3 the double; kind 1 the int's value; kind 4 1.0 or 0.0; otherwise 0.0.
    double GetDouble() const;

    // Kind 1 an int above 0; kind 3 an absolute value of at least 0.0001; kind 4 the bool;
    // otherwise false.
    bool GetBool() const;

    // Kind 11 the text; otherwise "".
    juce::String GetString() const;

    // Kind 2 the colour; otherwise opaque white 0xFFFFFFFF.
    juce::uint32 GetColour() const;

    // The pointer of kind 5, 7 or 12, the object of kind 13; null for any other kind.
    void* GetObjectPointer() const;
    void* GetObjectPointer7() const;
    MidiEventRecord* GetBuffer() const;
    GraphTEObject* GetObject() const;

    // False when either value is empty or the kinds differ. Strings compare exactly, doubles are
    // equal closer than 0.0001, ints, colours and bools by value, the pointer kinds and kind 13
    // by the identity of the object.
    bool Equals(const DataVar& other) const;

    //==========================================================================
    // XML form: an element "dvar" with "index" (the value's position among a request's values)
    // and one typed attribute by kind: 11 "string", 3 "double", 1 "int", 4 "bool" (1 or 0). Other
    // kinds write "index" alone.
    std::unique_ptr<juce::XmlElement> WriteXml(int index) const;

    // Reads a "dvar" element: the first of "string", "double", "int", "bool" that is present sets
    // the value (a number that does not parse reads as 0, an int beyond the int range as its
    // nearest end). Returns whether the value was set; a null element, another tag or an element
    // without a typed attribute leave the value unchanged. "index" is the caller's to read.
    bool ReadXml(const juce::XmlElement* element);

private:
    union Payload
    {
        int intValue;
        juce::uint32 colourValue;
        double doubleValue;
        bool boolValue;
        void* pointerValue;
    };

    void SetObjectReference(GraphTEObject* object);

    Payload payload;
    juce::String text;
    juce::ReferenceCountedObjectPtr<GraphTEObject> object;
    int kind = kindEmpty;
};
