// The error catalogue: every error id the interpreter knows, the class of
// `system/error` it belongs to, and what an error! value raised with it
// carries. The rows live in error_catalogue.def; this header turns them
// into the ErrorId enumeration and a constant table indexed by it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorva::runtime {

/// How an error argument is presented by disarm.
enum class ArgKind : uint8_t { Absent = 0, LitWord = 1, String = 2, TypeList = 3, Word = 4 };

/// Where an argument of an error! value takes its text from.
enum class ArgSource : uint8_t {
    None,             // no argument
    RaisedId,         // the id as raised ("error" when empty)
    First,            // the thrower's first argument, when given
    Second,           // the thrower's second argument, when given
    Expected,         // the expected datatype names, when recorded
    FirstOrRaisedId,  // the first argument, else the raised id
};

/// One of arg1..arg3: its source and how disarm presents it.
struct ArgSlot {
    ArgSource source = ArgSource::None;
    ArgKind kind = ArgKind::Absent;
};

/// How the thrower's texts become arg1..arg3 of an error! value.
struct ArgRule {
    ArgSlot slots[3];
};

// The argument rules the catalogue uses, named by what they present.
constexpr ArgRule kNoArgs{};
constexpr ArgRule kGenericArgs{{{ArgSource::RaisedId, ArgKind::String},
                                {ArgSource::First, ArgKind::String},
                                {ArgSource::Second, ArgKind::String}}};
constexpr ArgRule kWordArg{{{ArgSource::First, ArgKind::Word}}};
constexpr ArgRule kTwoWordArgs{
    {{ArgSource::First, ArgKind::Word}, {ArgSource::Second, ArgKind::Word}}};
constexpr ArgRule kExpectArgs{{{ArgSource::First, ArgKind::Word},
                               {ArgSource::Second, ArgKind::Word},
                               {ArgSource::Expected, ArgKind::TypeList}}};
constexpr ArgRule kPathArg{{{ArgSource::First, ArgKind::String}}};
constexpr ArgRule kMissingWordArg{{{ArgSource::FirstOrRaisedId, ArgKind::Word}}};

/// The objects of `system/error`, in their order.
enum class ErrorClass : uint8_t {
#define ZORVA_ERROR_CLASS(Name, Word, Code, TypeText) Name,
#include "runtime/error_catalogue.def"
};

/// Every catalogued error id, in catalogue order.
enum class ErrorId : uint16_t {
#define ZORVA_ERROR(Name, Class, Id, Code, Type, Final, Args, Template) Name,
#include "runtime/error_catalogue.def"
};

/// An object of `system/error`: its word, code and type text.
struct ErrorClassInfo {
    const char* word;
    int64_t code;
    const char* type_text;
};

/// One catalogue row.
struct ErrorEntry {
    ErrorClass error_class;  // the object of system/error listing the id
    const char* id;          // the id as raised and printed
    int64_t code;            // code of the error! value
    ErrorClass type;         // its type word
    const char* final_id;    // its id (disarm's `id`)
    ArgRule args;            // how its arguments are presented
    const char* message;     // the template's source text; null when not listed
};

inline constexpr ErrorClassInfo kErrorClasses[] = {
#define ZORVA_ERROR_CLASS(Name, Word, Code, TypeText) {Word, Code, TypeText},
#include "runtime/error_catalogue.def"
};

inline constexpr ErrorEntry kErrorCatalogue[] = {
#define ZORVA_ERROR(Name, Class, Id, Code, Type, Final, Args, Template) \
    {ErrorClass::Class, Id, Code, ErrorClass::Type, Final, Args, Template},
#include "runtime/error_catalogue.def"
};

/// The catalogue row of an id.
constexpr const ErrorEntry& error_entry(ErrorId id) {
    return kErrorCatalogue[static_cast<int>(id)];
}

/// The word, code and type text of a class.
constexpr const ErrorClassInfo& error_class_info(ErrorClass c) {
    return kErrorClasses[static_cast<int>(c)];
}

/// The row whose id is the given text (the first, where classes share an
/// id: such rows raise alike), or null for ids made at run time.
const ErrorEntry* find_error(std::string_view id);

}  // namespace zorva::runtime
