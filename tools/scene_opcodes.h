// What the scene text tools know of the GAME resource: its sizes (those of
// the game's scene loader), the opcodes' names, what their operand is and
// which of their two steps the game follows.
#pragma once

#include <cstdint>

#include "core/script.h"

constexpr int SCENES = SCENE_COUNT;
constexpr int MAX_RECORDS = SCENE_RECORDS;
constexpr int MAX_HOTSPOTS = SCENE_HOTSPOTS;
constexpr int COMBINATIONS = COMBINATION_ENTRIES;
constexpr uint32_t HEADER_BYTES = uint32_t(SCENE_HEADER_BYTES);

// Opcode names, indexed by opcode (0..12).
extern const char* const OPCODE_NAMES[13];

enum OperandKind { OPERAND_NONE, OPERAND_NAME, OPERAND_NUMBER, OPERAND_SCENE, OPERAND_ITEMS, OPERAND_ITEM };

inline OperandKind operand_kind(uint32_t opcode) {
    switch (opcode) {
    case 1: return OPERAND_SCENE;
    case 2: case 3: case 4: case 11: return OPERAND_NAME;
    case 5: case 6: case 7: return OPERAND_ITEMS;
    case 8: return OPERAND_ITEM;
    case 9: case 10: return OPERAND_NUMBER;
    default: return OPERAND_NONE;
    }
}

// Whether the game follows the record's else step (false condition or no
// condition) and its then step.
inline bool uses_else(uint32_t opcode) { return opcode >= 2 && opcode <= 11; }
inline bool uses_then(uint32_t opcode) { return opcode >= 7 && opcode <= 9; }
inline bool conditional(uint32_t opcode) { return uses_then(opcode); }
