var a = 0; var b = 'x'; [a && b, a || b, null ?? 'n', 0 ?? 'n', !a, !!b] + ''
