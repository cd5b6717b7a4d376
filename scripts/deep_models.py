#!/usr/bin/env python3
# Writes random models in the text notation whose expressions are deep enough to overflow the
# x87 stack (left-deep, right-deep and balanced trees of every operator and function, piecewise
# expressions among them), for comparing the code of two builds of the compiler:
#
#   scripts/deep_models.py FOLDER [COUNT]
#   build/tests/simulation/code_listing LISTINGS FOLDER/*.txt
#
# The same seed gives the same models.
import random, sys
NV = 24
UNARY = "sin cos tan sec csc cot exp ln log sqrt sqr abs floor ceil fact sinh cosh tanh sech csch coth asin acos atan asec acsc acot asinh acosh atanh asech acsch acoth not".split()
BIN = ["+", "-", "*", "/"]
REL = ["<", ">", "<=", ">=", "==", "<>"]
LOG = ["and", "or", "xor"]
NUMS = ["0", "1", "2", "0.5", "2.5", "3.141592653589793", "7", "1e-3"]
def num(): return random.choice(NUMS) + "{dimensionless}"
def var(): return "k%02d" % random.randrange(NV)
def leaf(): return var() if random.random() < 0.7 else num()
SEL=[True]
def expr(d, style):
    if d <= 0: return leaf()
    r = random.random()
    sub = lambda: expr(d - 1, style)
    small = lambda: expr(random.randrange(0, 3), style)
    deepl, deepr = (sub, small) if style == "left" else (small, sub) if style == "right" else (sub, sub)
    if random.random() < 0.5 and style in ("left", "right"):
        deepl, deepr = deepr, deepl
    if r < 0.40: return "(%s %s %s)" % (deepl(), random.choice(BIN), deepr())
    if r < 0.55: return "%s(%s)" % (random.choice(UNARY), sub())
    if r < 0.60: return "-(%s)" % sub()
    if r < 0.64: return "(%s %s %s)" % (deepl(), random.choice(REL), deepr())
    if r < 0.67: return "(%s %s %s)" % (deepl(), random.choice(LOG), deepr())
    if r < 0.71: return "pow(%s, %s)" % (deepl(), deepr() if random.random() < 0.7 else "2{dimensionless}")
    if r < 0.74: return "root(%s, %s)" % (deepl(), deepr())
    if r < 0.76: return "sqrt(%s)" % sub()
    if r < 0.79: return "log(%s, %s)" % (deepl(), deepr())
    if r < 0.85 and SEL[0]:
        SEL[0] = False
        cases = ["case %s: %s" % ("(%s %s %s)" % (small(), random.choice(REL), sub()), sub()) for _ in range(random.randint(1, 3))]
        other = "otherwise: %s; " % sub() if random.random() < 0.6 else ""
        SEL[0] = True
        return "(sel %s; %sendsel)" % ("; ".join(cases), other)
    return "(%s %s %s)" % (deepl(), random.choice(BIN), deepr())
def model(i):
    random.seed(1000 + i)
    style = ["left", "right", "both"][i % 3]
    depth = [10, 14, 18, 24][i % 4] if style != "both" else [5, 6, 7][i % 3]
    decl = "var t: second; " + " ".join("var k%02d: dimensionless {init: %s};" % (j, 0.05 + 0.037 * j) for j in range(NV))
    decl += " var x: dimensionless; var z: dimensionless; var y: dimensionless {init: 1};"
    x = expr(depth, style)
    SEL[0] = False
    z = (expr(depth // 2, style), num(), expr(depth, style), var(), expr(depth // 2, style), expr(depth, style))
    SEL[0] = True
    ode = expr(depth, style)
    eqs = "x = %s; z = sel case (%s > %s): %s; case (%s < %s): %s; endsel; ode(y, t) = %s;" % ((x,) + z + (ode,))
    return "def model m%d as def comp c as %s %s enddef; enddef;\n" % (i, decl, eqs)
Folder = sys.argv[1]
Count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
for i in range(Count):
    open("%s/deep_%03d.txt" % (Folder, i), "w").write(model(i))
