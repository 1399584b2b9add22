#!/usr/bin/python3
"""float32 numpy model of the VexoAEC linear adaptive filter.

Usage: vexo_aec_filter_model.py IN OUT BLOCKS FFT_SIZE SHORT_TAPS TAPS...
       (one TAPS value per group of 80 bins: FFT_SIZE / 160 of them)

IN holds, per block, float32: the capture C and the render X (bins complex
values each, real and imaginary interleaved). OUT receives, per block,
float32: the echo estimate Y and the error E (interleaved likewise; Y is 0
in groups without a filter) and the per-bin peak lag.
"""
import sys

import numpy as np

f32 = np.float32


def cmul(ar, ai, br, bi):
    return ar * br - ai * bi, ar * bi + ai * br


def cmulconj(ar, ai, br, bi):
    """a * conj(b)"""
    return ar * br + ai * bi, ai * br - ar * bi


def power(r, i):
    return r * r + i * i


def main():
    a = sys.argv[1:]
    src, dst, blocks, fft, n = a[0], a[1], int(a[2]), int(a[3]), int(a[4])
    groups = fft // 160
    taps = [int(v) for v in a[5:5 + groups]]
    bins = fft // 2 + 1
    big_a = max(taps)
    data = np.fromfile(src, dtype=np.float32).reshape(blocks, 4 * bins)

    z = lambda *shape: np.zeros(shape, f32)
    hr, hi = z(bins, 2 * big_a), z(bins, 2 * big_a)
    idx = 0
    mr, mi = z(bins, big_a), z(bins, big_a)
    br, bi = z(bins, big_a), z(bins, big_a)
    sr, si = z(bins, n), z(bins, n)
    rph = z(bins, big_a)
    rse, sse = z(bins), z(bins)
    sc, sx, se1, se2, se3, s12 = z(bins), z(bins), z(bins), z(bins), z(bins), z(bins)
    p2r, p2i, p3r, p3i, sep = z(bins), z(bins), z(bins), z(bins), z(bins)
    rthr = np.full(bins, f32(0.49))
    cthr = np.full(bins, f32(0.49))
    bstep = np.full(bins, f32(1.0))
    sstep = np.full(bins, f32(1.0))
    slow = f32(1) - f32(0.92)
    keep = f32(0.92)
    sfresh, skeep = f32(1) - f32(0.6), f32(0.6)
    cfresh, ckeep = f32(1) - f32(0.95), f32(0.95)
    eps = f32(0.0001)
    out = []
    for blk in range(blocks):
        d = data[blk]
        cr_all, ci_all = d[0:2 * bins:2].copy(), d[1:2 * bins:2].copy()
        xr_all, xi_all = d[2 * bins::2].copy(), d[2 * bins + 1::2].copy()
        # Push into the double-length window.
        if idx < big_a:
            hr[:, big_a + idx] = xr_all
            hi[:, big_a + idx] = xi_all
            idx += 1
        else:
            hr[:, :big_a - 1] = hr[:, big_a + 1:].copy()
            hi[:, :big_a - 1] = hi[:, big_a + 1:].copy()
            hr[:, big_a - 1] = xr_all
            hi[:, big_a - 1] = xi_all
            idx = 0
        yout_r, yout_i = z(bins), z(bins)
        eout_r, eout_i = cr_all.copy(), ci_all.copy()
        lags = np.zeros(bins, np.int64)
        for g in range(groups):
            lo = 80 * g
            hi_bin = bins if g == groups - 1 else 80 * g + 80
            L = taps[g]
            if L == 0:
                continue
            s = slice(lo, hi_bin)
            cr, ci, xr, xi = cr_all[s], ci_all[s], xr_all[s], xi_all[s]
            newest_r = hr[s, idx:idx + big_a]
            newest_i = hi[s, idx:idx + big_a]
            hlr, hli = newest_r[:, big_a - L:], newest_i[:, big_a - L:]
            hsr, hsi = newest_r[:, big_a - n:], newest_i[:, big_a - n:]
            sc[s] = slow * np.maximum(power(cr, ci), f32(1)) + keep * sc[s]
            p = np.maximum(power(xr, xi), f32(1))
            rse[s] = rse[s] + (p - rph[s, big_a - L])
            sse[s] = sse[s] + (p - rph[s, big_a - n])
            rph[s, :-1] = rph[s, 1:].copy()
            rph[s, -1] = p
            sx[s] = slow * p + keep * sx[s]

            def dot(wr, wi, vr, vi, count):
                re = np.zeros(vr.shape[0], f32)
                im = np.zeros(vr.shape[0], f32)
                for t in range(count):
                    re = re + (wr[:, t] * vr[:, t] - wi[:, t] * vi[:, t])
                    im = im + (wr[:, t] * vi[:, t] + wi[:, t] * vr[:, t])
                return re, im

            y1r, y1i = dot(mr[s], mi[s], hlr, hli, L)
            y2r, y2i = dot(br[s], bi[s], hlr, hli, L)
            y3r, y3i = dot(sr[s], si[s], hsr, hsi, n)
            e1r, e1i = cr - y1r, ci - y1i
            e2r, e2i = cr - y2r, ci - y2i
            e3r, e3i = cr - y3r, ci - y3i
            se1[s] = slow * np.maximum(power(e1r, e1i), f32(1)) + keep * se1[s]
            se2[s] = slow * np.maximum(power(e2r, e2i), f32(1)) + keep * se2[s]
            bratio = se2[s] / (se1[s] + eps)
            use2 = bratio < f32(0.70794576)
            choice = np.where(use2, 1, 0)
            outr = np.where(use2, e2r, e1r)
            outi = np.where(use2, e2i, e1i)
            oyr = np.where(use2, y2r, y1r)
            oyi = np.where(use2, y2i, y1i)
            chosen = np.where(use2, np.maximum(power(e2r, e2i), f32(1)),
                              np.maximum(power(e1r, e1i), f32(1)))
            se3[s] = slow * np.maximum(power(e3r, e3i), f32(1)) + keep * se3[s]
            s12[s] = slow * chosen + keep * s12[s]
            sratio = se3[s] / (s12[s] + eps)
            use3 = sratio < f32(0.70794576)
            choice = np.where(use3, 2, choice)
            outr = np.where(use3, e3r, outr)
            outi = np.where(use3, e3i, outi)
            oyr = np.where(use3, y3r, oyr)
            oyi = np.where(use3, y3i, oyi)
            eout_r[s], eout_i[s], yout_r[s], yout_i[s] = outr, outi, oyr, oyi
            tr, ti = cmulconj(cr, ci, e2r, e2i)
            p2r[s] = cfresh * tr + ckeep * p2r[s]
            p2i[s] = cfresh * ti + ckeep * p2i[s]
            active = (sx[s] > rthr[s]) & (sc[s] > cthr[s])
            phi2 = np.hypot(p2r[s], p2i[s]).astype(f32)
            promote = active & (se2[s] / (sc[s] + eps) < f32(0.5)) & (
                se1[s] / (se2[s] + eps) > f32(1.9952624)) & (
                    f32(1) - phi2 / (sc[s] + eps) > f32(0.9))
            mr_s, mi_s, br_s, bi_s = mr[s], mi[s], br[s], bi[s]
            mr_s[promote, :L] = br_s[promote, :L]
            mi_s[promote, :L] = bi_s[promote, :L]
            recover = active & (bratio > f32(1.9952624))
            br_s[recover, :L] = mr_s[recover, :L]
            bi_s[recover, :L] = mi_s[recover, :L]
            e2r = np.where(recover, e1r, e2r)
            e2i = np.where(recover, e1i, e2i)
            diverged = active & (se2[s] / (sc[s] + eps) > f32(7.943282))
            br_s[diverged, :L] = 0
            bi_s[diverged, :L] = 0
            e2r = np.where(diverged, cr, e2r)
            e2i = np.where(diverged, ci, e2i)
            tr, ti = cmulconj(e3r, e3i, cr, ci)
            p3r[s] = sfresh * tr + skeep * p3r[s]
            p3i[s] = sfresh * ti + skeep * p3i[s]
            sep[s] = sfresh * power(y3r, y3i) + skeep * sep[s]
            phi3 = np.hypot(p3r[s], p3i[s]).astype(f32)
            rho = phi3 / (f32(3) * sep[s] + phi3 + f32(1))
            rho = np.minimum(np.maximum(rho, f32(0)), f32(1))
            v = np.minimum(rho * se3[s], sc[s])
            mu = np.maximum(f32(0.01), f32(1) - np.sqrt(
                v / (np.minimum(se2[s], sc[s]) + eps))) * bstep[s] / (
                    f32(10) * sx[s] + rse[s] + f32(10))
            mu = np.where(sx[s] > rthr[s], mu, f32(0)).astype(f32)
            stepr, stepi = mu * e2r, mu * e2i
            for t in range(L):
                ur, ui = cmulconj(stepr, stepi, hlr[:, t], hli[:, t])
                br_s[:, t] = br_s[:, t] + ur
                bi_s[:, t] = bi_s[:, t] + ui
            sr_s, si_s = sr[s], si[s]
            reload = active & (sratio > f32(3.981072))
            sr_s[reload, :] = mr_s[reload, L - n:L]
            si_s[reload, :] = mi_s[reload, L - n:L]
            e3r = np.where(reload, e1r, e3r)
            e3i = np.where(reload, e1i, e3i)
            sdiv = active & (se3[s] / (sc[s] + eps) > f32(7.943282))
            sr_s[sdiv, :] = 0
            si_s[sdiv, :] = 0
            e3r = np.where(sdiv, cr, e3r)
            e3i = np.where(sdiv, ci, e3i)
            mu3 = np.where(sx[s] > rthr[s],
                           sstep[s] / (f32(10) * sx[s] + sse[s] + f32(10)),
                           f32(0)).astype(f32)
            stepr, stepi = mu3 * e3r, mu3 * e3i
            for t in range(n):
                ur, ui = cmulconj(stepr, stepi, hsr[:, t], hsi[:, t])
                sr_s[:, t] = sr_s[:, t] + ur
                si_s[:, t] = si_s[:, t] + ui
            mr[s], mi[s], br[s], bi[s], sr[s], si[s] = mr_s, mi_s, br_s, bi_s, sr_s, si_s
            # Peak lag of the chosen filter among its newest n taps.
            for j, k in enumerate(range(lo, hi_bin)):
                if choice[j] == 2:
                    wr, wi, count = sr[k], si[k], n
                elif choice[j] == 1:
                    wr, wi, count = br[k], bi[k], L
                else:
                    wr, wi, count = mr[k], mi[k], L
                if n <= 1:
                    lags[k] = 0
                    continue
                best = power(wr[count - 1], wi[count - 1])
                lag = 0
                for dd in range(1, min(n, count)):
                    pw = power(wr[count - 1 - dd], wi[count - 1 - dd])
                    if pw > best:
                        best, lag = pw, dd
                lags[k] = lag
        y = np.empty(2 * bins, f32)
        y[0::2], y[1::2] = yout_r, yout_i
        e = np.empty(2 * bins, f32)
        e[0::2], e[1::2] = eout_r, eout_i
        out.append(np.concatenate([y, e, lags.astype(f32)]))
    np.concatenate(out).astype(np.float32).tofile(dst)


if __name__ == "__main__":
    main()
