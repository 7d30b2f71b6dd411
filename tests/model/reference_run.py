#!/usr/bin/env python3
"""Independent reference for the engine tests: the epidemic and economic
models written out directly from their step list, in plain Python floats
(IEEE doubles), for one fixed fixture. Prints the values that
test_modelrun.cpp checks. Run: python3 tests/model/reference_run.py

With --observations it prints the observations of the synthetic recovery
(see observations()) that tests/analysis/reference-observations.csv holds.

With --engine PATH-TO-velmora-cli it instead runs the built engine on the same
fixture (with antiretroviral coverage and its cost set, and with the paths of
PATHS given as --path) and compares every month of every series the two have
in common; the exit status is 1 when a value differs by more than a relative 1e-9. ctest runs it so.

Fixture: the pessimistic parameter set, 144 history months where month i
(0-based) holds 100 + 5 * i drug-user cases and 20 + i non-user cases,
a period of 240 months.

A parameter of run() may be a list of N monthly values instead of a number:
month t's steps read element t (month 0's steps element 0). path_values()
turns a list of knots into such a list; PATHS is the fixture with paths that
test_parampath.cpp checks (python3 tests/model/reference_run.py --paths).
"""

P = 144000000.0
LE, CE, DR, ISF = 0.6, 0.4, 0.03, 0.5
IDUP, INFP, HEALP, IDUSHARE, K0 = 0.5, 0.9, 1.0, 0.02, 1.0

prm = dict(PreventionBudget=0.0, ArvCoverage=0.0, CareCoverage=100.0, ArvMonthlyCost=9.0,
           CareMonthlyCost=7.5, MinPublicSpending=10.0, TaxRate=47.2, PublicInvestmentShare=8.1,
           PrivateSavingsShare=32.3, LabourForceShare=49.6, Multiplier=6.0, PopulationGrowth=-0.7,
           InterestRate=1.12, TransmissionIdu=4.0, TransmissionNonIdu=0.4,
           TransmissionIduToNonIdu=0.4, IduGrowth=7.0)

N = 240
du = [100.0 + 5 * i for i in range(144)]
nd = [20.0 + i for i in range(144)]


def path_values(knots, first, N):
    """Monthly values of a path for forecast months 0 .. N - 1. knots are
    (month, value, shape) with months on the same count as first (the
    calendar month of forecast month 0)."""
    out = []
    for t in range(first, first + N):
        if t < knots[0][0]:
            out.append(knots[0][1])
            continue
        if t >= knots[-1][0]:
            out.append(knots[-1][1])
            continue
        for (ta, va, shape), (tb, vb, _) in zip(knots, knots[1:]):
            if ta <= t < tb:
                x = (t - ta) / (tb - ta)
                if shape == 'linear':
                    f = x
                elif shape == 'step':
                    f = 0.0
                else:
                    x2 = x * x
                    x3 = x2 * x
                    f = 3.0 * x2 - 2.0 * x3
                out.append(va + (vb - va) * f)
                break
    return out


def monthly(p, N):
    """Every parameter as a list of N monthly values."""
    return {name: (list(value) if isinstance(value, list) else [value] * N) for name, value in p.items()}


def run(p, N):
    pm = monthly(p, N)
    NI = [0.0] * (N + 144)
    NN = [0.0] * (N + 144)
    Id, In, Ud, Un = [0.0] * N, [0.0] * N, [0.0] * N, [0.0] * N
    PI, PN, HI, EL = [0.0] * N, [0.0] * N, [0.0] * N, [0.0] * N
    m = p['Multiplier']  # the history only: never a path
    for i in range(144):
        NI[i] = du[i] * m / P
        NN[i] = nd[i] * m / P
    NI[144] = 2 * NI[143]
    NN[144] = 2 * NN[143]
    for i in range(144):
        Id[0] += NI[i]
        In[0] += NN[i]
    Ud[0] = IDUSHARE - Id[0]
    Un[0] = ((1 - In[0]) - Ud[0]) - Id[0]
    HI[0] = In[0] + Id[0]
    arvf = [1 - c / 100 for c in pm['ArvCoverage']]
    PI[0] = NI[0] * arvf[0]
    PN[0] = NN[0] * arvf[0]
    lfs = pm['LabourForceShare']
    EL[0] = (Un[0] * HEALP + In[0] * INFP + (Ud[0] + Id[0]) * IDUP) * lfs[0] / 100
    idu_terms = [(0.5, 0, 0), (0.34, 20, 0), (0.2, 47, 0), (0.1, 76, 0),
                 (0.34, -28, 29), (0.2, -49, 50), (0.1, -68, 69), (0.05, -93, 94)]
    non_terms = [(0.5, 0, 0), (0.34, 30, 0), (0.2, 41, 0), (0.1, 67, 0),
                 (0.34, -18, 19), (0.2, -55, 56), (0.1, -77, 78), (0.05, -100, 101)]
    for t in range(1, N):
        T = Id[t-1] + Ud[t-1] + In[t-1] + Un[t-1]
        G50 = 0.5 * T - In[t-1] - Id[t-1]
        G15 = 0.15 * T - Ud[t-1] - Id[t-1]
        Un[t] = Un[t-1] + T * pm['PopulationGrowth'][t] / 1200
        NI[144+t] = G50 * Ud[t-1] * Id[t-1] * pm['TransmissionIdu'][t] / 12
        NN[144+t] = G50 * Un[t-1] * (Id[t-1] * pm['TransmissionIduToNonIdu'][t] / 12
                                     + In[t-1] * pm['TransmissionNonIdu'][t] / 12)
        Id[t] = Id[t-1] + NI[144+t]
        Ud[t] = max(0.0, Ud[t-1] - NI[144+t])
        In[t] = In[t-1] + NN[144+t]
        Un[t] = max(0.0, Un[t] - NN[144+t])
        FI = G15 * In[t-1] * pm['IduGrowth'][t] / 1200
        Id[t] = Id[t] + FI
        In[t] = max(0.0, In[t] - max(0.0, FI))
        FU = G15 * Un[t-1] * pm['IduGrowth'][t] / 1200
        Ud[t] = Ud[t] + FU
        Un[t] = max(0.0, Un[t] - max(0.0, FU))
        si = 0.0
        for w, off, cond in idu_terms:
            if t >= cond:
                si += w * NI[t + off]
        sn = 0.0
        for w, off, cond in non_terms:
            if t >= cond:
                sn += w * NN[t + off]
        PI[t] = arvf[t] * si
        PN[t] = arvf[t] * sn
        Id[t] = max(0.0, Id[t] - 0.5 * PI[t])
        In[t] = max(0.0, In[t] - 0.5 * PN[t])
        HI[t] = In[t] + Id[t]
        EL[t] = (Un[t] * HEALP + In[t] * INFP + (Ud[t] + Id[t]) * IDUP) * lfs[t] / 100
    HD = [0.5 * (PI[j] + PN[j]) for j in range(N)]

    taxs = [v / 100 for v in pm['TaxRate']]
    gmins = [v / 100 for v in pm['MinPublicSpending']]
    ss = [v / 100 for v in pm['PrivateSavingsShare']]
    arvs = [c / 100 * k * 1000 for c, k in zip(pm['ArvCoverage'], pm['ArvMonthlyCost'])]
    cares = [c / 100 * k * 1000 for c, k in zip(pm['CareCoverage'], pm['CareMonthlyCost'])]
    tax, gmin, s, arv, care = taxs[0], gmins[0], ss[0], arvs[0], cares[0]
    S, R, IP, IG, I, Y, Q, K, B, TC = ([0.0] * N for _ in range(10))
    L = EL
    S[0] = (In[0] * (s * ISF) + Un[0] * s) / (In[0] + Un[0])
    R = [v / 100 for v in pm['PublicInvestmentShare']]
    K[0] = K0
    Y[0] = (K[0] / K[0]) ** CE * (L[0] / L[0]) ** LE
    TC[0] = (HD[0] * care + (Id[0] + In[0]) * arv) * P
    IG[0] = (Y[0] * (tax - gmin) - TC[0] * 1e-12) * R[0]
    IP[0] = Y[0] * (S[0] * (1 - tax))
    I[0] = IP[0] + IG[0]
    B[0] = ((Y[0] * (tax - gmin) - IG[0]) - p['PreventionBudget'] * 0.001) - TC[0] * 1e-12  # month 0 only
    KF = LF = 1.0
    for t in range(1, N):
        tax, gmin, s, arv, care = taxs[t], gmins[t], ss[t], arvs[t], cares[t]
        fK = 1.00165 + t * 0.00165 / 24 if t <= 24 else (1.0033 if t <= 84 else 1.0033 - (t - 85) * 0.00165 / 131)
        fL = 1.00165 + t * 0.00165 / 48 if t <= 48 else (1.0033 if t <= 72 else 1.0033 - (t - 73) * 0.00165 / 143)
        KF *= fK
        LF *= fL
        K[t] = K[t-1] + I[t-1] / 60
        Y[t] = (K[t] * KF / K[0]) ** CE * (L[t] * LF / L[0]) ** LE
        S[t] = (In[t] * (s * ISF) + Un[t] * s) / (In[t] + Un[t])
        IP[t] = Y[t] * (S[t] * (1 - tax))
        TC[t] = (HD[t] * care + (Id[t] + In[t]) * arv) * 12 * P
        D = min(B[t-1], 0.0) * (1 + pm['InterestRate'][t] / 1200)
        IG[t] = R[t] * max(0.0, D + Y[t] * (tax - gmin) - TC[t] * 1e-12 / 12)
        I[t] = IG[t] + IP[t]
        B[t] = (D + (Y[t] * (tax - gmin) - IG[t])) - TC[t] * 1e-12 / 12
        Q[t] = (Y[t] - Y[t-1]) * 12 / Y[t-1]
    X = [Y[j] - I[j] for j in range(N)]
    pv = 0.0
    for j in range(N):
        pv += Y[j] / (1 + DR / 12) ** j
    L0 = L[0]
    L = [v / L0 for v in L]
    B = [B[j] / Y[j] * 100 for j in range(N)]
    Y = [v * 9.049 for v in Y]
    Q[0], I[0], X[0], TC[0] = Q[1], I[1], X[1], TC[1]
    Q = [v * 100 for v in Q]
    X = [v * 9.049 for v in X]
    I = [v * 9.049 for v in I]
    K = [v * 16.021 for v in K]
    HI = [v * P / 1000000 for v in HI]
    HD = [v * P / 100000 for v in HD]
    TC = [v / 1e12 for v in TC]
    return dict(ProgressionIdu=PI, ProgressionNonIdu=PN, InfectedIdu=Id, InfectedNonIdu=In,
                GdpPresentValue=pv, HivInfected=HI, EffectiveLabour=L, HivDeaths=HD, BudgetBalance=B,
                GdpGrowth=Q, GdpLevel=Y, FixedCapital=K, Investment=I, HivTreatmentCost=TC, Consumption=X,
                NewInfectionsIdu=NI, NewInfectionsNonIdu=NN, SavingsRate=S)


# Parameter sets the comparison runs: overrides of the pessimistic set.
COMPARED = {
    'pessimistic': {},
    'pessimistic with antiretrovirals': {'ArvCoverage': 40.0, 'ArvMonthlyCost': 12.5},
}

# The calendar month of forecast month 0 (January 2002, as year * 12 + month - 1).
FIRST = 2002 * 12

# Paths over the pessimistic set: knots as (forecast month, value, shape of the
# segment starting there); a ramp, a step from a knot before month 0, an
# S-curve, a ramp whose last knot lies after the last month, an S-curve
# segment between two ramps and a one-month step.
PATHS = {
    'ArvCoverage': [(12, 0.0, 'linear'), (60, 50.0, 'linear')],
    'TaxRate': [(-6, 47.2, 'step'), (100, 40.0, 'linear')],
    'TransmissionIdu': [(0, 4.0, 'scurve'), (120, 2.0, 'linear')],
    'PublicInvestmentShare': [(30, 8.1, 'linear'), (300, 12.0, 'linear')],
    'InterestRate': [(-24, 0.0, 'linear'), (24, 3.0, 'scurve'), (48, 1.0, 'linear')],
    'LabourForceShare': [(0, 49.6, 'linear'), (239, 45.0, 'linear')],
    'CareCoverage': [(50, 100.0, 'step'), (51, 80.0, 'linear'), (200, 100.0, 'linear')],
}


def with_paths(p, paths, N):
    out = dict(p)
    for name, knots in paths.items():
        out[name] = path_values([(FIRST + m, v, shape) for m, v, shape in knots], FIRST, N)
    return out


def path_option(name, knots):
    """--path NAME=YYYY-MM:VALUE@SHAPE,... of a PATHS entry."""
    def month(m):
        c = FIRST + m
        return '%04d-%02d' % (c // 12, c % 12 + 1)
    return '%s=%s' % (name, ','.join('%s:%r@%s' % (month(m), v, shape) for m, v, shape in knots))


def engine_run(cli, folder, overrides, paths=None):
    """The built engine's run of the fixture, as its JSON output."""
    import json
    import subprocess
    command = [cli, '--scenario', 'pessimistic', '--data', folder, '--start', '2002-01',
               '--end', '2021-12', '--json', '-']
    for name, value in overrides.items():
        command += ['--set', '%s=%r' % (name, value)]
    for name, knots in (paths or {}).items():
        command += ['--path', path_option(name, knots)]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return json.loads(done.stdout)


def close(a, b):
    return abs(a - b) <= 1e-9 * max(abs(a), abs(b)) + 1e-300


def compare(cli):
    import os
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        for name, values in (('HIV_DrugUsers.txt', du), ('HIV_NonDrugUsers.txt', nd)):
            with open(os.path.join(folder, name), 'w') as out:
                out.write(''.join('%d\n' % v for v in values))
        failures = 0
        cases = [(label, overrides, None) for label, overrides in COMPARED.items()]
        cases.append(('pessimistic with paths', {}, PATHS))
        for label, overrides, paths in cases:
            p = dict(prm, **overrides)
            expected = run(with_paths(p, paths, N) if paths else p, N)
            got = engine_run(cli, folder, overrides, paths)
            if got['MonthCount'] != N:
                print('%s: %d months, not %d' % (label, got['MonthCount'], N))
                return 1
            if not close(got['GdpPresentValue'], expected['GdpPresentValue']):
                failures += 1
                print('%s: GdpPresentValue %.17g, reference %.17g'
                      % (label, got['GdpPresentValue'], expected['GdpPresentValue']))
            names = [n for n in expected if n in got['series']]
            if len(names) < 12:
                print('%s: only %d series in common' % (label, len(names)))
                return 1
            for name in names:
                ref, eng = expected[name], got['series'][name]
                if len(ref) != len(eng):
                    failures += 1
                    print('%s: %s has %d values, reference %d' % (label, name, len(eng), len(ref)))
                    continue
                for j, (a, b) in enumerate(zip(eng, ref)):
                    if not close(a, b):
                        failures += 1
                        print('%s: %s[%d] %.17g, reference %.17g' % (label, name, j, a, b))
                        break
            print('%s: %d series of %d months compared' % (label, len(names), N))
        return 1 if failures else 0


# The synthetic recovery: observations the reference makes for known
# transmission rates, which a calibration must fit back.
RECOVERED = dict(TransmissionIdu=6.0, TransmissionNonIdu=0.5, TransmissionIduToNonIdu=0.8)
RECOVERY_MONTHS = 96  # January 2002 to December 2009


def observations():
    """Yearly registered cases by group and yearly HIV deaths in all (a count
    each), and people living with HIV at the end of each year (a stock with a
    range of +-2 %), of the fixture's run with RECOVERED, from January 2002, as
    the long layout's CSV."""
    p = dict(prm, **RECOVERED)
    r = run(p, RECOVERY_MONTHS)
    m = p['Multiplier']
    lines = ['period,group,indicator,value,low,high,source']
    for y in range(RECOVERY_MONTHS // 12):
        months = range(12 * y, 12 * y + 12)
        year = 2002 + y
        idu = sum(r['NewInfectionsIdu'][144 + t] * P / m for t in months)
        non = sum(r['NewInfectionsNonIdu'][144 + t] * P / m for t in months)
        deaths = sum(0.5 * (r['ProgressionIdu'][t] + r['ProgressionNonIdu'][t]) * P for t in months)
        plhiv = (r['InfectedIdu'][12 * y + 11] + r['InfectedNonIdu'][12 * y + 11]) * P
        lines.append('%d,idu,registered,%r,,,reference' % (year, idu))
        lines.append('%d,non-idu,registered,%r,,,reference' % (year, non))
        lines.append('%d,total,deaths,%r,,,reference' % (year, deaths))
        lines.append('%d,total,plhiv,%r,%r,%r,reference' % (year, plhiv, plhiv * 0.98, plhiv * 1.02))
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    import sys
    if len(sys.argv) == 2 and sys.argv[1] == '--observations':
        sys.stdout.write(observations())
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == '--engine':
        sys.exit(compare(sys.argv[2]))
    r = run(with_paths(prm, PATHS, N) if '--paths' in sys.argv else prm, N)
    print('GdpPresentValue %.17g' % r['GdpPresentValue'])
    for name in ('HivInfected', 'EffectiveLabour', 'HivDeaths', 'BudgetBalance', 'GdpGrowth', 'GdpLevel',
                 'FixedCapital', 'Investment', 'HivTreatmentCost', 'Consumption', 'SavingsRate'):
        for t in (0, 1, 30, 120, 239):
            print('%s[%d] %.17g' % (name, t, r[name][t]))
    for t in (145, 144 + 100, 144 + 239):
        print('NewInfectionsIdu[%d] %.17g' % (t, r['NewInfectionsIdu'][t]))
        print('NewInfectionsNonIdu[%d] %.17g' % (t, r['NewInfectionsNonIdu'][t]))
