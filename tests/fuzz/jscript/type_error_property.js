var u; u.x
