var o = {toString: function () { return 'eigen'; }}; o + '|' + {} + '|' + (o == 'eigen')
