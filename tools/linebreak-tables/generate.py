#!/usr/bin/env python3
# Builds src/text/LineBreakTables.cpp: the line-break class tables from line-break-10.0.0.txt and the pair table
# from the line breaking rules LB2..LB31 of Unicode 10.0 (with LB1 resolutions, no LB8a).
# Usage: python3 tools/linebreak-tables/generate.py  (from anywhere; paths are relative to this file)
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', '..', 'src', 'text', 'LineBreakTables.cpp')

NAMES = ('XX AI AL B2 BA BB BK CB CL CM CR EX GL HY ID IN IS LF NS NU OP PO PR QU SA SG SP SY ZW NL WJ H2 H3 '
         'JL JT JV CP CJ HL RI EB EM ZWJ').split()
C = {n: i for i, n in enumerate(NAMES)}
N_CLASSES = len(NAMES)
assert N_CLASSES == 43

# ---------------------------------------------------------------------------------------------------------------
# Class tables


def read_classes(path):
    cls = [None] * 0x110000
    with open(path, encoding='ascii') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            rng, name = line.split(';')
            first, _, last = rng.partition('..')
            lo = int(first, 16)
            hi = int(last, 16) if last else lo
            for cp in range(lo, hi + 1):
                cls[cp] = C[name.strip()]
    missing = [cp for cp, c in enumerate(cls) if c is None]
    if missing:
        sys.exit('no class for U+%04X' % missing[0])
    return cls


def build_class_tables(cls):
    t0 = cls[:0x800]
    bmp_index = [255] * 1024
    t1_blocks = {}
    t1 = []
    for blk in range(0x800 >> 6, 0x10000 >> 6):
        key = tuple(cls[blk * 64:blk * 64 + 64])
        if key not in t1_blocks:
            t1_blocks[key] = len(t1_blocks)
            t1.extend(key)
        bmp_index[blk] = t1_blocks[key]
    supp_index = [255] * 272
    t2_blocks = {}
    t3_blocks = {}
    t2 = []
    t3 = []
    for hi in range(0x10, 0x110):
        refs = []
        for mid in range(64):
            base = (hi << 12) | (mid << 6)
            key = tuple(cls[base:base + 64])
            if key not in t3_blocks:
                t3_blocks[key] = len(t3_blocks)
                t3.extend(key)
            refs.append(t3_blocks[key])
        refs = tuple(refs)
        if refs not in t2_blocks:
            t2_blocks[refs] = len(t2_blocks)
            t2.extend(refs)
        supp_index[hi] = t2_blocks[refs]
    assert len(t1_blocks) < 255 and len(t2_blocks) < 255 and len(t3_blocks) < 256
    return t0, bmp_index, t1, supp_index, t2, t3


# ---------------------------------------------------------------------------------------------------------------
# Pair table. States 0..42: after a character of that class. Further states carry the context that rules over more
# than two characters need.

OP_SP = 43      # OP SP+          (LB14)
QU_SP = 44      # QU SP+          (LB15)
CLCP_SP = 45    # (CL | CP) SP+   (LB16)
B2_SP = 46      # B2 SP+          (LB17)
ZW_SP = 47      # ZW SP+          (LB8)
HL_HYBA = 48    # HL (HY | BA)    (LB21a)
RI_PAIR = 49    # an even run of RI (LB30a)
N_USED = 50
N_STATES = 89

ALIASES = {C['AI']: C['AL'], C['SG']: C['AL'], C['XX']: C['AL'], C['SA']: C['AL'], C['CM']: C['AL'],
           C['ZWJ']: C['AL'], C['CJ']: C['NS']}


def resolve(c):
    return ALIASES.get(c, c)


def prev_class(state):
    if state < N_CLASSES:
        return resolve(state)
    if state in (OP_SP, QU_SP, CLCP_SP, B2_SP, ZW_SP):
        return C['SP']
    if state == HL_HYBA:
        return C['HY']
    if state == RI_PAIR:
        return C['RI']
    raise ValueError(state)


def is_cm(c):
    return c in (C['CM'], C['ZWJ'])


def any_of(*names):
    return {C[n] for n in names}


NO_ABSORB = any_of('BK', 'CR', 'LF', 'NL', 'SP', 'ZW')


def next_state(state, c):
    p = prev_class(state)
    if is_cm(c):
        # LB9: X CM* is X; LB10: any other CM is AL.
        return c if p in NO_ABSORB else state
    if c == C['SP']:
        if state in (C['OP'], OP_SP):
            return OP_SP
        if state in (C['QU'], QU_SP):
            return QU_SP
        if state in (C['CL'], C['CP'], CLCP_SP):
            return CLCP_SP
        if state in (C['B2'], B2_SP):
            return B2_SP
        if state in (C['ZW'], ZW_SP):
            return ZW_SP
        return C['SP']
    if c in (C['HY'], C['BA']) and state == C['HL']:
        return HL_HYBA
    if c == C['RI'] and state == C['RI']:
        return RI_PAIR
    return c


NONE, SOFT, HARD = 0, 1, 2


def decide(state, c):
    """The break before a character of class c after the context `state`."""
    p = prev_class(state)
    if p == C['BK']:
        return HARD                                                    # LB4
    if p == C['CR']:
        return NONE if c == C['LF'] else HARD                          # LB5
    if p in any_of('LF', 'NL'):
        return HARD                                                    # LB5
    if c in any_of('BK', 'CR', 'LF', 'NL'):
        return NONE                                                    # LB6
    if c in any_of('SP', 'ZW'):
        return NONE                                                    # LB7
    if state in (C['ZW'], ZW_SP):
        return SOFT                                                    # LB8
    if is_cm(c):
        if p not in NO_ABSORB:
            return NONE                                                # LB9
        r = C['AL']                                                    # LB10
    else:
        r = resolve(c)
    if r == C['WJ'] or p == C['WJ']:
        return NONE                                                    # LB11
    if p == C['GL']:
        return NONE                                                    # LB12
    if r == C['GL'] and p not in any_of('SP', 'BA', 'HY'):
        return NONE                                                    # LB12a
    if r in any_of('CL', 'CP', 'EX', 'IS', 'SY'):
        return NONE                                                    # LB13
    if state in (C['OP'], OP_SP):
        return NONE                                                    # LB14
    if r == C['OP'] and state in (C['QU'], QU_SP):
        return NONE                                                    # LB15
    if r == C['NS'] and state in (C['CL'], C['CP'], CLCP_SP):
        return NONE                                                    # LB16
    if r == C['B2'] and state in (C['B2'], B2_SP):
        return NONE                                                    # LB17
    if p == C['SP']:
        return SOFT                                                    # LB18
    if r == C['QU'] or p == C['QU']:
        return NONE                                                    # LB19
    if r == C['CB'] or p == C['CB']:
        return SOFT                                                    # LB20
    if r in any_of('BA', 'HY', 'NS') or p == C['BB']:
        return NONE                                                    # LB21
    if state == HL_HYBA:
        return NONE                                                    # LB21a
    if p == C['SY'] and r == C['HL']:
        return NONE                                                    # LB21b
    if r == C['IN'] and p in any_of('AL', 'HL', 'EX', 'ID', 'EB', 'EM', 'IN', 'NU'):
        return NONE                                                    # LB22
    if (p in any_of('AL', 'HL') and r == C['NU']) or (p == C['NU'] and r in any_of('AL', 'HL')):
        return NONE                                                    # LB23
    if (p == C['PR'] and r in any_of('ID', 'EB', 'EM')) or (p in any_of('ID', 'EB', 'EM') and r == C['PO']):
        return NONE                                                    # LB23a
    if (p in any_of('PR', 'PO') and r in any_of('AL', 'HL')) or (p in any_of('AL', 'HL') and r in any_of('PR', 'PO')):
        return NONE                                                    # LB24
    if (p, r) in LB25:
        return NONE                                                    # LB25
    if (p == C['JL'] and r in any_of('JL', 'JV', 'H2', 'H3')) or \
       (p in any_of('JV', 'H2') and r in any_of('JV', 'JT')) or \
       (p in any_of('JT', 'H3') and r == C['JT']):
        return NONE                                                    # LB26
    korean = any_of('JL', 'JV', 'JT', 'H2', 'H3')
    if (p in korean and r in any_of('IN', 'PO')) or (p == C['PR'] and r in korean):
        return NONE                                                    # LB27
    if p in any_of('AL', 'HL') and r in any_of('AL', 'HL'):
        return NONE                                                    # LB28
    if p == C['IS'] and r in any_of('AL', 'HL'):
        return NONE                                                    # LB29
    if (p in any_of('AL', 'HL', 'NU') and r == C['OP']) or (p == C['CP'] and r in any_of('AL', 'HL', 'NU')):
        return NONE                                                    # LB30
    if r == C['RI'] and state == C['RI']:
        return NONE                                                    # LB30a
    if p == C['EB'] and r == C['EM']:
        return NONE                                                    # LB30b
    return SOFT                                                        # LB31


LB25 = {(C[a], C[b]) for a, b in (
    ('CL', 'PO'), ('CP', 'PO'), ('CL', 'PR'), ('CP', 'PR'), ('NU', 'PO'), ('NU', 'PR'), ('PO', 'OP'), ('PO', 'NU'),
    ('PR', 'OP'), ('PR', 'NU'), ('HY', 'NU'), ('IS', 'NU'), ('NU', 'NU'), ('SY', 'NU'))}


def build_pair_table():
    table = []
    for state in range(N_STATES):
        # Rows past the used states are never reached; they repeat the AL row.
        row_state = state if state < N_USED else C['AL']
        for c in range(N_CLASSES):
            kind = decide(row_state, c)
            nxt = next_state(row_state, c)
            if kind == NONE:
                assert nxt < 128
                table.append(nxt)
            else:
                assert nxt < 64, 'a state reached after a break must fit in 6 bits'
                table.append(0x80 | (0x40 if kind == HARD else 0) | nxt)
    return table


# ---------------------------------------------------------------------------------------------------------------
# Output


def emit_array(out, name, values, per_line=32):
    out.append('const std::uint8_t LineBreakTables::%s[%d] = {' % (name, len(values)))
    for i in range(0, len(values), per_line):
        out.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    out.append('};')
    out.append('')


def main():
    cls = read_classes(os.path.join(HERE, 'line-break-10.0.0.txt'))
    t0, bmp_index, t1, supp_index, t2, t3 = build_class_tables(cls)
    pair = build_pair_table()
    assert len(t1) == 183 * 64 and len(t2) == 15 * 64 and len(t3) == 147 * 64, (len(t1), len(t2), len(t3))
    data = supp_index + bmp_index + pair + [0] * 5 + t3
    assert len(data) == 14536
    out = ['// Generated by tools/linebreak-tables/generate.py from the Unicode 10.0.0 Line_Break data; do not edit.',
           '#include "text/LineBreakTables.h"', '', 'namespace kv::text {', '']
    emit_array(out, 'Data', data)
    emit_array(out, 'T0', t0)
    emit_array(out, 'T1', t1)
    emit_array(out, 'T2', t2)
    out.append('} // namespace kv::text')
    with open(OUT, 'w', encoding='ascii') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
