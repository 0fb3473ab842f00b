// The body of one baseline walk (see BareWalk.h), included once by each walk's translation
// unit and compiled for that unit's instruction set. Everything here has internal linkage apart
// from the walk's entry, so that nothing compiled for wider instructions is shared with the rest
// of the program. SKYVANE_BARE_WALK names the entry.

#include "BareWalk.h"

#include <simdjson.h>

#include <cstring>

#define SKYVANE_BARE_WALK_STRINGIFY2(x) #x
#define SKYVANE_BARE_WALK_STRINGIFY(x) SKYVANE_BARE_WALK_STRINGIFY2(x)

namespace {

using namespace simdjson;

error_code walkValue(ondemand::value value, uint64_t& sum)
{
    ondemand::json_type type;
    if (error_code code = value.type().get(type))
        return code;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (error_code code = value.get_object().get(object))
            return code;
        for (auto field : object) {
            std::string_view key;
            if (error_code code = field.unescaped_key().get(key))
                return code;
            sum += key.size();
            ondemand::value member;
            if (error_code code = field.value().get(member))
                return code;
            if (error_code code = walkValue(member, sum))
                return code;
        }
        return SUCCESS;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (error_code code = value.get_array().get(array))
            return code;
        for (auto elementResult : array) {
            ondemand::value element;
            if (error_code code = elementResult.get(element))
                return code;
            if (error_code code = walkValue(element, sum))
                return code;
        }
        return SUCCESS;
    }
    case ondemand::json_type::number: {
        double number = 0;
        if (error_code code = value.get_double().get(number))
            return code;
        uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        sum += bits;
        return SUCCESS;
    }
    case ondemand::json_type::string: {
        std::string_view text;
        if (error_code code = value.get_string().get(text))
            return code;
        sum += text.size();
        return SUCCESS;
    }
    case ondemand::json_type::boolean: {
        bool flag = false;
        if (error_code code = value.get_bool().get(flag))
            return code;
        sum += flag;
        return SUCCESS;
    }
    case ondemand::json_type::null: {
        bool null = false;
        if (error_code code = value.is_null().get(null))
            return code;
        sum += null;
        return SUCCESS;
    }
    default:
        return INCORRECT_TYPE;
    }
}

struct State {
    ondemand::parser parser;
};

BareWalkState* create()
{
    return reinterpret_cast<BareWalkState*>(new State);
}

void destroy(BareWalkState* state)
{
    delete reinterpret_cast<State*>(state);
}

int walk(BareWalkState* opaque, const char* json, size_t size, size_t capacity, uint64_t& checksum)
{
    State& state = *reinterpret_cast<State*>(opaque);
    ondemand::document document;
    error_code code = state.parser.iterate(json, size, capacity).get(document);
    ondemand::value root;
    if (!code)
        code = document.get_value().get(root);
    uint64_t sum = 0;
    if (!code)
        code = walkValue(root, sum);
    checksum = sum;
    return int(code);
}

constexpr BareWalk kWalk { SKYVANE_BARE_WALK_STRINGIFY(SKYVANE_BARE_WALK), create, destroy, walk };

} // namespace

const BareWalk* BareWalks::SKYVANE_BARE_WALK()
{
    return &kWalk;
}
