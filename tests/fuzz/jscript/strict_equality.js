[0 === -0, '1' === 1, null === null, undefined === void 0, 0 / 0 === 0 / 0] + ''
